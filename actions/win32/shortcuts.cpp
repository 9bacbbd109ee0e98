#include "actions/win32/shortcuts.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "actions/row_text.h"
#include "actions/shortcut_rows.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "install/win32/install_recorder.h"

namespace {

const CLSID clsid_shell_link = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// This must stay the id of the ANSI interface: the object is used through IShellLinkA, whose
// methods take char text, and the Unicode interface has a different id.
const IID iid_shell_link_a = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID iid_persist_file = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

const char* token_folder(const char* text, void*) { return expand_folder_token(text, nullptr); }

// `out` must have room for path_capacity bytes, because no size is passed in.
int expand_field(const char* field, PathFieldRule rule, char* out) {
  return expand_path_field(field, rule, token_folder, nullptr, ansi_lead_byte, out, path_capacity);
}

// Adds an internet-shortcut file to the run's list ("path|" per file). The
// text is std::realloc memory: the clean-up frees it with std::free.
void remember_internet_shortcut(const char* path) {
  CollectedList& list = internet_shortcut_list;
  size_t have = list.text != nullptr ? std::strlen(list.text) : 0;
  // The 2 extra bytes are for the "|" and the NUL.
  size_t capacity = have + std::strlen(path) + 2;
  char* grown = static_cast<char*>(std::realloc(list.text, capacity));
  // A failed realloc leaves the old block valid, so the list keeps its earlier files and just
  // lacks this one.
  if (grown == nullptr) return;
  // A block that realloc has just created holds no text yet, and append_text needs a terminated
  // string to add to.
  if (have == 0) grown[0] = '\0';
  list.text = grown;
  append_text(list.text, capacity, path);
  append_text(list.text, capacity, "|");
  list.size += static_cast<uint32_t>(std::strlen(path) + 10);
}

// The ".url" file of an internet shortcut, in the install folder. 1 with
// its path, or 0 when the path does not fit.
int write_internet_shortcut(const char* name, const char* address, char* url_path) {
  if (!copy_row_field(install_folder, std::strlen(install_folder), url_path, path_capacity)) return 0;
  char file[path_capacity];
  // The 4 bytes held back are the room for ".url", so adding the extension cannot overflow or cut
  // it.
  if (!copy_row_field(name, std::strlen(name), file, sizeof file - 4)) return 0;
  append_text(file, sizeof file, ".url");
  append_path(url_path, path_capacity, file);
  // A path that reaches the end of the buffer is taken as cut by the join. The longest one
  // accepted has path_capacity - 3 characters.
  if (std::strlen(url_path) + 2 >= path_capacity) return 0;
  // Creates the file if it is not there. The path has to be a full one, since the profile
  // functions look for a bare file name in the Windows folder.
  WritePrivateProfileStringA("InternetShortcut", "URL", address, url_path);
  return 1;
}

// The ".lnk" file of a shortcut named `name` in `folder`. 1, or 0 when
// the path does not fit.
int link_file_path(const char* name, const char* folder, char (&link_path)[path_capacity]) {
  // `link_path` is a reference to an array, so sizeof gives the whole buffer and not the size of a
  // pointer. A folder too long for it is cut here, fills the buffer and is then refused by the
  // length test at the end.
  lstrcpynA(link_path, folder, sizeof link_path);
  char file[path_capacity];
  if (!copy_row_field(name, std::strlen(name), file, sizeof file - 4)) return 0;
  append_text(file, sizeof file, ".lnk");
  append_path(link_path, file);
  return std::strlen(link_path) + 2 < sizeof link_path;  // else cut by the join
}

// The entry's icon on the link, and in the ".url" file of an internet
// shortcut (`url_path` empty for a plain link).
void set_shortcut_icon(IShellLinkA* link, const ShortcutEntry* entry, const char* url_path) {
  char icon[path_capacity];
  // Without an icon file, or when its path does not expand, the link is left with the icon the
  // shell picks for its target.
  if (entry->icon_file[0] == '\0' || !expand_field(entry->icon_file, path_field_needs_rest, icon) ||
      icon[0] == '\0')
    return;
  if (url_path[0] != '\0') {
    // 16 bytes are enough: the largest 32-bit value, 4294967295, takes 10 digits and a NUL.
    char index[16];
    wsprintfA(index, "%u", static_cast<unsigned>(entry->icon_index));
    WritePrivateProfileStringA("InternetShortcut", "IconFile", icon, url_path);
    WritePrivateProfileStringA("InternetShortcut", "IconIndex", index, url_path);
  }
  link->SetIconLocation(icon, static_cast<int>(entry->icon_index));
}

// The shortcut of one entry; returns what became of it, for the run log.
const char* create_one_shortcut(const ShortcutEntry* entry, const char* folder, char (&link_path)[path_capacity]) {
  char target[path_capacity];
  char arguments[path_capacity];
  expand_field(entry->target, path_field_token_alone_ok, target);
  expand_field(entry->arguments, path_field_token_alone_ok, arguments);
  if (entry->name[0] == '\0' || target[0] == '\0') return "not made";
  if (!link_file_path(entry->name, folder, link_path)) return "not made";

  IShellLinkA* link = nullptr;
  IPersistFile* persist = nullptr;
  if (FAILED(CoCreateInstance(clsid_shell_link, nullptr, CLSCTX_INPROC_SERVER, iid_shell_link_a,
                              reinterpret_cast<void**>(&link))))
    return "not made";
  if (FAILED(link->QueryInterface(iid_persist_file, reinterpret_cast<void**>(&persist)))) {
    link->Release();
    return "not made";
  }

  char url_path[path_capacity] = {};
  const int internet = is_internet_target(target) && write_internet_shortcut(entry->name, target, url_path);
  link->SetPath(internet ? url_path : target);
  link->SetDescription(entry->name);
  if (entry->arguments[0] != '\0') link->SetArguments(arguments);
  if (entry->hot_key != 0) link->SetHotkey(entry->hot_key);
  if (entry->show_command >= 0) link->SetShowCmd(entry->show_command);

  set_shortcut_icon(link, entry, internet ? url_path : "");
  if (internet) {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, url_path);
    remember_internet_shortcut(url_path);
    record_internet_shortcut(url_path);
  }
  char start_folder[path_capacity];
  if (entry->start_folder[0] != '\0' && expand_field(entry->start_folder, path_field_token_alone_ok, start_folder))
    link->SetWorkingDirectory(start_folder);

  char link_folder[path_capacity];
  split_path(link_folder, sizeof link_folder, nullptr, 0, link_path);
  make_recorded_folder(link_folder, 0);
  keep_aside_copy(link_path, 0);
  WCHAR wide[path_capacity];
  const int saved =
      MultiByteToWideChar(CP_ACP, 0, link_path, -1, wide, path_capacity) > 0 && SUCCEEDED(persist->Save(wide, TRUE));
  persist->Release();
  link->Release();
  if (saved) record_shortcut(link_path);
  return saved ? "made" : "not made";
}

}  // namespace

// A link that cannot be made is logged and the loop goes on; a malformed row ends it, and the
// links made before that row stay.
int create_shortcuts(const char* rows, const char* folder, int32_t count) {
  const char* row = rows;
  for (int32_t i = 0; i < count; ++i) {
    ShortcutEntry entry;
    if (!parse_shortcut_entry(row, &entry)) {
      log_line("shortcut row %d: malformed", static_cast<int>(i + 1));
      return 0;
    }
    // Cleared for each row, because the log line prints it even when create_one_shortcut returns
    // before filling it.
    char link_path[path_capacity] = {};
    const char* result = create_one_shortcut(&entry, folder, link_path);
    log_line("shortcut %s (%s) -> %s: %s", entry.name, link_path, entry.target, result);
    row = next_table_string(&run_strings, row);
  }
  return 1;
}

int pin_items(const char* rows, int32_t count, uint32_t verb_string, uint32_t unpin_verb_string) {
  const char* row = rows;
  for (int32_t i = 0; i < count; ++i) {
    char field[path_capacity];
    if (!pin_entry_path(row, field, sizeof field)) return 0;
    char path[path_capacity];
    if (expand_field(field, path_field_token_alone_ok, path) && path[0] != '\0') {
      const int pinned = invoke_shell_verb(path, verb_string);
      log_line("pin %s: %s", path, pinned ? "done" : "failed");
      if (pinned) record_pin(path, unpin_verb_string);
    } else {
      log_line("pin %s: no path", field);
    }
    row = next_table_string(&run_strings, row);
  }
  return 1;
}

int shortcut_list_folder(const ShortcutListInfo* list, char* out, size_t capacity) {
  // SHGetPathFromIDListA is given no size and may write up to MAX_PATH characters.
  if (capacity < MAX_PATH) return 0;
  int csidl = shortcut_list_csidl(list, run_settings.shortcuts_for_all_users, os_index);
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &items)) || items == nullptr) return 0;
  out[0] = '\0';
  BOOL found = SHGetPathFromIDListA(items, out);
  IMalloc* shell_allocator = nullptr;  // the item list belongs to the shell's allocator
  if (SUCCEEDED(SHGetMalloc(&shell_allocator)) && shell_allocator != nullptr) {
    shell_allocator->Free(items);
    shell_allocator->Release();
  }
  // Tested after the item list is freed, so that a failed lookup does not leak it.
  if (!found || out[0] == '\0') return 0;
  // The group comes before the subfolder, so a list that has both ends in "group\subfolder". A
  // missing group name counts as empty.
  if (list->below_group) {
    const char* group = run_strings.program_group_name != nullptr ? run_strings.program_group_name : "";
    append_path(out, capacity, group);
  }
  if (list->subfolder != nullptr) append_path(out, capacity, list->subfolder);
  return 1;
}
