/*
 * Fills two controls with drives: a combo box with one entry per drive, and a two-column list view
 * with icon, letter and free space. Both fillers take passes of drive kinds worked out from the
 * run settings and, in each pass, try the letters A to Z against the same qualifying test, which
 * is wider for the list view. The list view also needs the drive's free space, so a drive that
 * cannot report it gets no row. Its image list functions are looked up at run time, and rows are
 * added even without them.
 */
#include "ui/win32/drive_lists.h"
#include "ui/win32/image_list_functions.h"

#include <commctrl.h>
#include <shellapi.h>

#include "base/win32/drive_tests.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "resources/resource_ids.h"
#include "ui/drive_lists.h"

namespace {

// The first common controls with the list view's extended styles.
constexpr uint32_t list_view_styles_version = 0x00040046;

struct DriveRoot {
  char text[4];  // "X:\"
};

DriveRoot drive_root(char letter) { return {{letter, ':', '\\', '\0'}}; }

// A removable drive counts only with a medium whose volume label can be
// read; the system's "insert a disk" box is kept away while asking.
int has_volume_label(const char* root) {
  char label[MAX_PATH] = "";
  // The error mode belongs to the whole process, so the old one is put back right after the call.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const BOOL read = GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0);
  SetErrorMode(old_mode);
  // A readable medium with an empty label counts as no label.
  return read && label[0] != '\0';
}

// The type is tested first, so the label is read from removable drives only.
int removable_with_label(const char* root) { return drive_is_removable(root) && has_volume_label(root); }

// The drop-down list's fixed drives are those the system calls fixed; the
// space list's are all that are neither removable nor CD-ROM.
int drive_qualifies(const char* root, int kinds, int space_list) {
  // With the fixed kind asked for, a network drive passes for the space list but not for the
  // drop-down list.
  if ((kinds & drive_kind_fixed) != 0 &&
      (space_list ? !drive_is_removable_or_cdrom(root) : drive_is_fixed(root)))
    return 1;
  return (kinds & drive_kind_removable) != 0 && removable_with_label(root);
}

// Free kilobytes of a drive, or 0 when the system cannot tell.
int drive_free_kilobytes(const char* root, uint64_t* kilobytes) {
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD total_clusters = 0;
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  int known = GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &total_clusters);
  // Shows all free bytes, not the caller's share, which a quota can lower: 3221225472 bytes give
  // 3145728 KB. If this call fails, the cluster figures are used.
  ULARGE_INTEGER free_to_caller;
  ULARGE_INTEGER total;
  ULARGE_INTEGER free_bytes;
  // The cluster figures stop at 2 GB on older systems: the byte count is
  // the one to show where the system has it.
  if (known && disk_free_space_ex != nullptr && disk_free_space_ex(root, &free_to_caller, &total, &free_bytes))
    *kilobytes = free_bytes.QuadPart / 1024;
  else if (known)
    *kilobytes = free_kilobytes_of_clusters(free_clusters, sectors_per_cluster, bytes_per_sector);
  SetErrorMode(old_mode);
  return known;
}

// A new small-image list for the drive icons; the old one is destroyed.
HIMAGELIST replace_image_list(HWND list, const ImageListFunctions* functions) {
  HIMAGELIST images = functions->create(16, 16, ILC_MASK | ILC_COLOR32, 1, 1);
  // The view gives back its former list here, which is destroyed only once the view no longer uses
  // it.
  HIMAGELIST old = ListView_SetImageList(list, images, LVSIL_SMALL);
  if (old != nullptr) functions->destroy(old);
  return images;
}

int add_drive_icon(HIMAGELIST images, const ImageListFunctions* functions, const char* root) {
  SHFILEINFOA info = {};
  if (images == nullptr || !SHGetFileInfoA(root, 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON)) return -1;
  // Index -1 appends the icon. The image list keeps its own copy, so the shell's handle must be
  // destroyed here.
  const int index = functions->replace_icon(images, -1, info.hIcon);
  DestroyIcon(info.hIcon);
  return index;
}

void add_drive_item(HWND list, HIMAGELIST images, const ImageListFunctions* functions, char letter,
                    uint64_t kilobytes) {
  const DriveRoot root = drive_root(letter);
  char name[3] = {letter, ':', '\0'};
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = name;
  item.iImage = add_drive_icon(images, functions, root.text);
  // The control returns the row it really used, and the free space must go to that row; a negative
  // result means no row was added.
  const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (index < 0) return;
  char space[40];
  drive_space_text(kilobytes, space, sizeof space);
  LVITEMA column = {};
  column.iSubItem = 1;
  column.pszText = space;
  SendMessageA(list, LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&column));
}

// Tells whether the columns exist already, so that a refill does not insert them again.
int has_columns(HWND list) {
  HWND header = ListView_GetHeader(list);
  return header != nullptr && Header_GetItemCount(header) > 0;
}

}  // namespace

void fill_drive_choice(HWND page) {
  HWND box = GetDlgItem(page, IDC_DRIVE_CHOICE);
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  const DrivePasses passes = drive_choice_passes(run_settings.drive_kinds);
  for (int kind : passes.pass) {
    // An empty pass ends at once, because its kind is tested before the first letter.
    for (char letter = 'A'; kind != drive_kind_none && letter <= 'Z'; ++letter) {
      const DriveRoot root = drive_root(letter);
      if (!drive_qualifies(root.text, kind, 0)) continue;
      char entry[path_capacity];
      drive_choice_entry(letter, run_settings.drive_subfolder, entry, sizeof entry);
      SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
  }
  SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void prepare_drive_space_list(HWND list) {
  RECT client = {};
  GetClientRect(list, &client);
  LVCOLUMNA column = {};
  column.mask = LVCF_WIDTH | LVCF_SUBITEM;
  column.cx = 100;
  column.iSubItem = 0;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  // In a client area 300 pixels wide this column gets 180, which with the first column's 100
  // leaves 20 free.
  column.cx = client.right - client.left - 120;
  column.iSubItem = 1;
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  // The version holds the major number in the high word and the minor in the low one: 0x0004 and
  // 0x46 are 4.70.
  if (comctl_version != comctl_version_not_read && comctl_version >= list_view_styles_version) {
    const DWORD styles = LVS_EX_GRIDLINES | LVS_EX_TRACKSELECT | LVS_EX_FULLROWSELECT;
    ListView_SetExtendedListViewStyleEx(list, styles, styles);
  }
}

void fill_drive_space_list(HWND list) {
  if (!has_columns(list)) prepare_drive_space_list(list);
  ListView_DeleteAllItems(list);
  ImageListFunctions functions = {};
  // A null list makes add_drive_icon return before it calls any of these functions, which may then
  // be null.
  HIMAGELIST images = image_list_functions(&functions) ? replace_image_list(list, &functions) : nullptr;
  const DrivePasses passes = drive_space_passes(run_settings.choose_drive_only, run_settings.drive_kinds);
  for (int kind : passes.pass) {
    for (char letter = 'A'; kind != drive_kind_none && letter <= 'Z'; ++letter) {
      const DriveRoot root = drive_root(letter);
      uint64_t kilobytes = 0;
      if (drive_qualifies(root.text, kind, 1) && drive_free_kilobytes(root.text, &kilobytes))
        add_drive_item(list, images, &functions, letter, kilobytes);
    }
  }
}
