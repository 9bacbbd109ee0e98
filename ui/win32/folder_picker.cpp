#include "ui/win32/folder_picker.h"

#include <shlobj.h>

#include "base/path_text.h"
#include "base/win32/shell_names.h"

namespace {

char picked_folder[path_capacity] = {};

}  // namespace

const char* pick_folder(HWND owner, const char* title) {
  char display_name[MAX_PATH] = "";
  BROWSEINFOA info = {};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = display_name;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (chosen == nullptr) return nullptr;
  char path[MAX_PATH] = "";
  const BOOL has_path = SHGetPathFromIDListA(chosen, path);
  // The shell allocated this list; it is freed before either return below.
  free_shell_memory(chosen);
  if (!has_path || path[0] == '\0') return nullptr;
  lstrcpynA(picked_folder, path, sizeof picked_folder);
  return picked_folder;
}
