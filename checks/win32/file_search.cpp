// The searches of the search dialog: through the shell namespace (the
// drives, the network) and through a list of folders.
#include "checks/win32/file_search.h"

#include <shlobj.h>

#include <cstring>

#include "base/text_case.h"
#include "base/win32/drive_tests.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/message_pump.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_state.h"
#include "base/win32/shell_names.h"
#include "checks/file_search_rules.h"
#include "checks/win32/previous_install.h"
#include "checks/win32/system_probes.h"
#include "ui/win32/folder_dialogs.h"

namespace {

FileSearchParameters file_search = {};

// Nested shell folders without paths have no depth of their own: the walk
// stops this far down whatever the depth limit says.
constexpr int deepest_shell_level = 64;

constexpr DWORD search_path_capacity = 4096;

// Pumps the dialog's messages; 1 when the user has cancelled.
int cancelled(HWND dialog) {
  pump_dialog_messages(dialog);
  return cancel_requested;
}

// The previous installation lies in `folder`.
void found_in(const char* folder) {
  lstrcpynA(previous_install_folder, folder, path_capacity);
  note_previous_installation_found();
}

// ---- the namespace search

struct NamespaceSearch {
  HWND dialog;
  char excluded[path_capacity];  // "\" + the network-neighbourhood folder's name, or ""
  int32_t mode;
  int32_t depth_limit;
};

// "\" followed by the last component of the network-neighbourhood folder.
void excluded_folder_name(char* out) {
  out[0] = '\0';
  char path[path_capacity] = "";
  if (!special_folder_path(CSIDL_NETHOOD, path) || path[0] == '\0') return;
  char name[path_capacity] = "";
  split_path(nullptr, 0, name, sizeof name, path);
  if (name[0] == '\0') return;
  out[0] = '\\';
  lstrcpynA(out + 1, name, path_capacity - 1);
}

// A folder with this path is left out of the namespace search.
int skipped_folder(const NamespaceSearch* s, const char* path) {
  if (s->excluded[0] != '\0' && contains_ignoring_case(path, s->excluded)) return 1;
  if (drive_is_removable_or_cdrom(path)) return 1;
  if (s->mode == 0 && is_network_path(path)) return 1;
  return beyond_depth_limit(path, s->depth_limit);
}

// 1 when the walk is over (found or cancelled).
int search_items(const NamespaceSearch* s, IShellFolder* folder) {
  IEnumIDList* items = nullptr;
  if (folder->EnumObjects(s->dialog, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &items) != S_OK || items == nullptr)
    return 0;
  int over = 0;
  LPITEMIDLIST item = nullptr;
  while (!over && items->Next(1, &item, nullptr) == S_OK) {
    char path[path_capacity] = "";
    if (parsing_name(folder, item, path)) {
      show_looked_at(s->dialog, path);
      char place[path_capacity] = "";
      char name[path_capacity] = "";
      split_path(place, sizeof place, name, sizeof name, path);
      if (same_text_ignoring_case(name, file_search.file_name)) {
        found_in(place);
        over = 1;
      }
    }
    free_shell_memory(item);
    if (!over) over = cancelled(s->dialog);
  }
  items->Release();
  return over;
}

int search_shell_folder(const NamespaceSearch* s, IShellFolder* folder, const char* path, int level);

int search_subfolders(const NamespaceSearch* s, IShellFolder* folder, int level) {
  IEnumIDList* items = nullptr;
  if (folder->EnumObjects(s->dialog, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, &items) != S_OK || items == nullptr)
    return 0;
  int over = 0;
  LPITEMIDLIST item = nullptr;
  while (!over && items->Next(1, &item, nullptr) == S_OK) {
    over = cancelled(s->dialog);
    SFGAOF attributes = SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
    LPCITEMIDLIST one = item;
    if (!over && SUCCEEDED(folder->GetAttributesOf(1, &one, &attributes)) &&
        (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)) != 0) {
      char path[path_capacity] = "";
      if ((attributes & SFGAO_FILESYSTEM) == 0 || !parsing_name(folder, item, path)) path[0] = '\0';
      if (path[0] != '\0') show_looked_at(s->dialog, path);
      IShellFolder* child = nullptr;
      if (SUCCEEDED(folder->BindToObject(item, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&child)))) {
        over = search_shell_folder(s, child, path, level + 1);
        child->Release();
      }
    }
    free_shell_memory(item);
  }
  items->Release();
  return over;
}

// Searches one shell folder (`path` its file system path, or "") and its
// folders; 1 when the walk is over.
int search_shell_folder(const NamespaceSearch* s, IShellFolder* folder, const char* path, int level) {
  if (level > deepest_shell_level) return 0;
  if (path[0] != '\0' && skipped_folder(s, path)) return 0;
  if (search_items(s, folder)) return 1;
  return search_subfolders(s, folder, level);
}

// One of the namespace's roots (the drives, the network); 1 when over.
int search_special_folder(const NamespaceSearch* s, int csidl) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return 0;
  LPITEMIDLIST location = nullptr;
  IShellFolder* folder = nullptr;
  int over = 0;
  if (SUCCEEDED(SHGetSpecialFolderLocation(s->dialog, csidl, &location)) &&
      SUCCEEDED(desktop->BindToObject(location, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)))) {
    over = search_shell_folder(s, folder, "", 0);
    folder->Release();
  }
  free_shell_memory(location);
  desktop->Release();
  return over;
}

// ---- the folder-list search

// Looks for the file in `folder` and, with the recurse flag, below it,
// depth first; 1 when the walk is over.
int search_list_folder(HWND dialog, const char* folder) {
  char path[path_capacity];
  lstrcpynA(path, folder, sizeof path);
  append_path(path, file_search.file_name);
  show_looked_at(dialog, path);
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    found_in(folder);
    return 1;
  }
  if (file_search.recurse == 0) return 0;
  char pattern[path_capacity];
  lstrcpynA(pattern, folder, sizeof pattern);
  append_path(pattern, "*.*");
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int over = 0;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || std::strcmp(entry.cFileName, ".") == 0 ||
        std::strcmp(entry.cFileName, "..") == 0)
      continue;
    // Links inside the folder are not followed: they can lead back up.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    char child[path_capacity];
    lstrcpynA(child, folder, sizeof child);
    if (append_path(child, entry.cFileName) >= sizeof child - 2) continue;  // too long to name
    over = cancelled(dialog) || search_list_folder(dialog, child);
  } while (!over && FindNextFileA(find, &entry));
  FindClose(find);
  return over;
}

// One folder of the list, its token expanded (redirection off for the
// 64-bit system folder); 1 when the walk is over.
int search_listed_folder(HWND dialog, const char* entry) {
  if (entry[0] == '\0') return 0;
  char folder[path_capacity];
  int is_64bit = 0;
  expand_tokens_in_text(entry, folder, sizeof folder, &is_64bit);
  if (is_64bit) redirection_off();
  const int over = search_list_folder(dialog, folder);
  if (is_64bit) redirection_restore();
  return over;
}

// The folders of the machine's search path ("Path" of the session
// manager's environment, not expanded); 1 when the walk is over.
int search_path_folders(HWND dialog) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                    KEY_READ | registry_view(run_settings.is_64bit_package), &key) != ERROR_SUCCESS)
    return 0;
  char* value = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, search_path_capacity));
  int over = 0;
  if (value != nullptr && read_text_value(key, "Path", value, search_path_capacity)) {
    const char* cursor = value;
    char folder[path_capacity];
    while (!over && next_list_item(&cursor, ';', folder, sizeof folder))
      over = search_listed_folder(dialog, folder);
  }
  if (value != nullptr) HeapFree(GetProcessHeap(), 0, value);
  RegCloseKey(key);
  return over;
}

}  // namespace

FileSearchParameters& new_file_search() {
  file_search = {};
  return file_search;
}

const FileSearchParameters& file_search_parameters() { return file_search; }

void search_namespace(HWND dialog) {
  NamespaceSearch s = {};
  s.dialog = dialog;
  s.mode = file_search.mode;
  s.depth_limit = file_search.depth_limit;
  excluded_folder_name(s.excluded);
  int over = 0;
  if (s.mode == 0 || s.mode == 2) over = search_special_folder(&s, CSIDL_DRIVES);
  if (!over && !cancel_requested && (s.mode == 1 || s.mode == 2)) search_special_folder(&s, CSIDL_NETWORK);
}

void search_folder_list(HWND dialog) {
  const char* cursor = file_search.folder_list;
  char entry[path_capacity];
  int over = 0;
  while (!over && next_list_item(&cursor, ',', entry, sizeof entry))
    over = names_search_path(entry) ? search_path_folders(dialog) : search_listed_folder(dialog, entry);
}
