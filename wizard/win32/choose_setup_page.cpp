// The Choose Setup page: the list of the package's components with their
// icons, the description of the clicked one, and the programs of the
// chosen components when the page is left.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "base/component_record.h"
#include "base/message_table.h"
#include "base/win32/run_state.h"
#include "finish/win32/program_launch.h"
#include "resources/resource_ids.h"
#include "ui/win32/image_list_functions.h"
#include "ui/win32/show_message.h"
#include "wizard/win32/wizard.h"

namespace {

// Fills a list with one row per component, shows the description of the selected row and, when the
// page is left, runs the programs of the chosen components. Each row owns a heap copy of its
// component's record through its lParam, so leaving the page needs no second reading of the
// package. The copies are released by free_component_items, which must run while the list still
// exists. Leaving gathers the chosen records in chosen_components for run_component_programs and
// frees them when it returns.
constexpr int stay = 1;
constexpr int go_on = 0;
constexpr uint32_t internal_error_component_record = 200;
constexpr uint32_t internal_error_component_programs = 201;

// The list's images: made with the page, destroyed with it.
HIMAGELIST component_images = nullptr;
// Filled by image_list_functions when the page is created. component_images is made only after
// that succeeded, so a non-null list is enough to know that these pointers can be called.
ImageListFunctions image_lists = {};

HANDLE heap() { return GetProcessHeap(); }

// The k-th NUL-terminated string of a data block, or "" when the block ends
// before it.
const char* block_string(int block_index, int32_t k) {
  // Walks over k ends of strings. With the four bytes "A", NUL, "B", NUL, k = 1 stops at offset 2
  // and gives "B"; k = 2 reaches offset 4, the end, and gives "".
  const LoadedDataBlock& block = data_blocks[block_index];
  if (block.data == nullptr) return "";
  const char* at = reinterpret_cast<const char*>(block.data);
  const char* end = at + block.length;
  for (int32_t i = 0; i < k && at < end; ++i) {
    while (at < end && *at != '\0') ++at;
    ++at;
  }
  if (at >= end) return "";
  // The last string of a block may lack its NUL: such a string is not shown.
  for (const char* p = at; p < end; ++p)
    if (*p == '\0') return at;
  return "";
}

// The caller owns the returned icon and must destroy it. A record with its own icon file gets no
// fallback: if that file does not load, the result is null.
HICON component_icon(const ComponentRecord& record) {
  if (record.icon_path[0] != '\0') {
    HICON icon = static_cast<HICON>(LoadImageA(nullptr, record.icon_path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    // The icon is in memory once loaded, so an embedded icon's file can go at once, whether or not
    // the load succeeded.
    if (record.icon_embedded) DeleteFileA(record.icon_path);
    return icon;
  }
  const char* path = record.program_path[0] != '\0' ? record.program_path : record.data_path;
  SHFILEINFOA info = {};
  // SHGFI_USEFILEATTRIBUTES makes the shell choose the icon by the file name alone, so the file
  // need not exist yet.
  if (path[0] == '\0' ||
      !SHGetFileInfoA(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return nullptr;
  return info.hIcon;
}

void add_component_item(HWND list, const ComponentRecord& record, int32_t k) {
  // The row outlives the caller's record, which is a local of the creation loop, hence a copy of
  // its own.
  ComponentRecord* kept = static_cast<ComponentRecord*>(HeapAlloc(heap(), 0, sizeof record));
  if (kept == nullptr) return;
  *kept = record;
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  item.iItem = k;
  item.pszText = const_cast<char*>(block_string(component_name_block, k));
  item.lParam = reinterpret_cast<LPARAM>(kept);
  item.iImage = -1;
  HICON icon = component_icon(record);
  if (icon != nullptr && component_images != nullptr) {
    // Index -1 appends the icon and returns its new index. The image list keeps its own copy, so
    // the icon is destroyed right after.
    item.iImage = image_lists.replace_icon(component_images, -1, icon);
    DestroyIcon(icon);
  }
  // Without a row nothing would hold the pointer any more, so the copy is freed here.
  if (SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) < 0) HeapFree(heap(), 0, kept);
}

ComponentRecord* item_record(HWND list, int item_index) {
  LVITEMA item = {};
  item.mask = LVIF_PARAM;
  item.iItem = item_index;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<ComponentRecord*>(item.lParam);
}

int item_count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
int selected_item(HWND list) {
  return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A record of the list could not be read: setup cannot go on.
int fail_on_record(HWND page) {
  show_message(message_internal_error, GetParent(page), internal_error_component_record);
  note_wizard_setup_failed();
  press_sheet_button(GetParent(page), PSBTN_CANCEL);
  return stay;
}

void free_chosen_components() {
  if (chosen_components.records != nullptr) HeapFree(heap(), 0, chosen_components.records);
  chosen_components = {};
}

}  // namespace

void create_choose_setup_page(HWND page) {
  HWND install_all = GetDlgItem(page, IDC_PAGE_INSTALL_ALL);
  if (run_settings.show_install_all != 0) {
    SetWindowTextA(install_all, run_settings.install_all_caption);
    ShowWindow(install_all, SW_SHOW);
    CheckDlgButton(page, IDC_PAGE_INSTALL_ALL, run_settings.install_all_checked != 0 ? BST_CHECKED : BST_UNCHECKED);
  } else {
    ShowWindow(install_all, SW_HIDE);
  }
  HWND list = GetDlgItem(page, IDC_COMPONENT_LIST);
  RECT area;
  GetClientRect(list, &area);
  LVCOLUMNA column = {};
  column.mask = LVCF_WIDTH;
  column.cx = area.right;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  // The list is made once per page and only if the functions were found; otherwise the rows appear
  // without images. It starts with room for 10 icons and grows by 5.
  if (component_images == nullptr && image_list_functions(&image_lists))
    component_images = image_lists.create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 5);
  SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(component_images));
  for (int32_t k = 0; k < run_settings.component_count; ++k) {
    ComponentRecord record = {};
    record.component_number = k;
    // The first unreadable record ends the list: if record 2 of 5 fails, only rows 0 and 1 are
    // shown.
    if (!read_component_record(&record, k)) break;
    add_component_item(list, record, k);
  }
}

void show_component_description(HWND page) {
  HWND list = GetDlgItem(page, IDC_COMPONENT_LIST);
  const int selected = selected_item(list);
  if (selected < 0) return;
  const ComponentRecord* record = item_record(list, selected);
  if (record != nullptr)
    SetDlgItemTextA(page, IDC_PAGE_DESCRIPTION, block_string(component_description_block, record->component_number));
}

void free_component_items(HWND page) {
  HWND list = GetDlgItem(page, IDC_COMPONENT_LIST);
  // The records go before the rows, because the rows hold the only pointers to them.
  for (int i = 0; i < item_count(list); ++i) {
    ComponentRecord* record = item_record(list, i);
    if (record != nullptr) HeapFree(heap(), 0, record);
  }
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  if (component_images != nullptr) image_lists.destroy(component_images);
  component_images = nullptr;
}

int run_all_component_programs() {
  free_chosen_components();
  const int32_t count = run_settings.component_count > 0 ? run_settings.component_count : 0;
  chosen_components.records =
      static_cast<ComponentRecord*>(HeapAlloc(heap(), 0, sizeof(ComponentRecord) * (count > 0 ? count : 1)));
  if (chosen_components.records == nullptr) return 0;
  for (int32_t k = 0; k < count; ++k) {
    ComponentRecord record = {};
    record.component_number = k;
    if (!read_component_record(&record, k)) break;
    chosen_components.records[chosen_components.count++] = record;
  }
  const int started = run_component_programs();
  free_chosen_components();
  return started;
}

int leave_choose_setup_page(HWND page) {
  HWND list = GetDlgItem(page, IDC_COMPONENT_LIST);
  const bool all = run_settings.show_install_all != 0 && IsDlgButtonChecked(page, IDC_PAGE_INSTALL_ALL) == BST_CHECKED;
  const int selected = selected_item(list);
  if (!all && selected < 0) {
    show_message(message_no_program_selected, GetParent(page));
    return stay;
  }
  const int count = all ? item_count(list) : 1;
  free_chosen_components();
  chosen_components.records =
      static_cast<ComponentRecord*>(HeapAlloc(heap(), 0, sizeof(ComponentRecord) * (count > 0 ? count : 1)));
  if (chosen_components.records == nullptr) return fail_on_record(page);
  for (int i = 0; i < count; ++i) {
    const ComponentRecord* record = item_record(list, all ? i : selected);
    if (record != nullptr) {
      chosen_components.records[chosen_components.count++] = *record;
    } else if (!all) {
      free_chosen_components();
      return fail_on_record(page);
    }
  }
  const int started = run_component_programs();
  free_chosen_components();
  if (!started) {
    show_message(message_internal_error, GetParent(page), internal_error_component_programs);
    return stay;
  }
  return go_on;
}
