// Test host: the folder page's drive lists and the folder picker, on the
// controls the page gives them, printing what they hold, one
// "key|value|..." a line:
//   choice [--kinds N] [--subfolder TEXT]
//                 fill_drive_choice on a drop-down list: "choice|ENTRY" each,
//                 then "selected|INDEX"
//   space [--kinds N] [--choose-drive-only]
//                 fill_drive_space_list on a list view, twice: "column|WIDTH" each,
//                 "space|DRIVE|TEXT|IMAGE" each, and "system|DRIVE|KILOBYTES"
//                 as GetDiskFreeSpaceExA gives it for the same drive
//   pick TITLE    pick_folder: "picked|PATH", or "picked|none"
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "driver/win32/common_controls.h"
#include "driver/win32/setup_run.h"
#include "resources/resource_ids.h"
#include "tests/hosts/host_options.h"
#include "tests/hosts/host_window.h"
#include "ui/win32/drive_lists.h"
#include "ui/win32/folder_picker.h"

namespace {

void apply_options(int argc, char** argv) {
  if (const char* kinds = option(argc, argv, "--kinds")) run_settings.drive_kinds = std::atoi(kinds);
  if (const char* sub = option(argc, argv, "--subfolder"))
    lstrcpynA(run_settings.drive_subfolder, sub, sizeof run_settings.drive_subfolder);
  run_settings.choose_drive_only = has_flag(argc, argv, "--choose-drive-only");
}

int print_choice(HWND page) {
  HWND box = CreateWindowA("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 200, page,
                           reinterpret_cast<HMENU>(IDC_DRIVE_CHOICE), GetModuleHandleA(nullptr), nullptr);
  SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("left over"));
  fill_drive_choice(page);
  const int count = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[300] = "";
    if (SendMessageA(box, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof text))
      SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    std::printf("choice|%s\n", text);
  }
  std::printf("selected|%d\n", static_cast<int>(SendMessageA(box, CB_GETCURSEL, 0, 0)));
  return 0;
}

int print_space(HWND page) {
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
  auto init = module_function<InitFn>(load_common_controls(), "InitCommonControlsEx");
  if (init == nullptr || !init(&controls)) return 3;
  HWND list = CreateWindowA(WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 420, 200, page,
                            reinterpret_cast<HMENU>(IDC_DRIVE_SPACE_LIST), GetModuleHandleA(nullptr), nullptr);
  if (list == nullptr) return 3;
  fill_drive_space_list(list);
  fill_drive_space_list(list);  // a second fill replaces the items and keeps the columns
  HWND header = ListView_GetHeader(list);
  for (int i = 0; i < Header_GetItemCount(header); ++i) std::printf("column|%d\n", ListView_GetColumnWidth(list, i));
  std::printf("styles|%lx\n", static_cast<unsigned long>(ListView_GetExtendedListViewStyle(list)));
  for (int i = 0; i < ListView_GetItemCount(list); ++i) {
    char drive[16] = "";
    char space[64] = "";
    ListView_GetItemText(list, i, 0, drive, sizeof drive);
    ListView_GetItemText(list, i, 1, space, sizeof space);
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    ListView_GetItem(list, &item);
    std::printf("space|%s|%s|%d\n", drive, space, item.iImage);
    const char root[4] = {drive[0], ':', '\\', '\0'};
    ULARGE_INTEGER caller, total, free_bytes;
    if (GetDiskFreeSpaceExA(root, &caller, &total, &free_bytes))
      std::printf("system|%s|%llu\n", drive, static_cast<unsigned long long>(free_bytes.QuadPart / 1024));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return 2;
  probe_system();
  load_common_controls();
  comctl_version = comctl_version_not_read;
  check_common_controls_version();
  apply_options(argc, argv);
  HWND page = make_host_window();
  if (std::strcmp(argv[1], "choice") == 0) return print_choice(page);
  if (std::strcmp(argv[1], "space") == 0) return print_space(page);
  if (std::strcmp(argv[1], "pick") == 0 && argc > 2) {
    const char* folder = pick_folder(nullptr, argv[2]);
    std::printf("picked|%s\n", folder != nullptr ? folder : "none");
    return 0;
  }
  return 2;
}
