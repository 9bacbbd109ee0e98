#include "checks/win32/previous_install.h"

#include <cstring>

#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "checks/previous_install_rules.h"
#include "checks/win32/running_program.h"
#include "checks/win32/system_probes.h"
#include "checks/win32/file_search.h"
#include "ui/win32/folder_dialogs.h"

namespace {

// The event signalled when the search has ended (made by
// start_previous_installation_search), and whether it found an
// installation.
HANDLE search_done_event = nullptr;
bool previous_install_found = false;
// The entries of the list already handled, across the calls the search
// dialog makes.
int previous_install_processed = 0;
// read_registry_string's answer, valid until its next call.
char registry_string[500] = {};

// The INI buffer has this size too, so both sources accept values of similar length.
constexpr DWORD value_capacity = sizeof registry_string;

// What handling one entry leads to.
enum EntryOutcome {
  entry_next,     // go on with the next entry
  entry_end,      // the search has ended
  entry_dialog,   // a search dialog runs now
};

void set_previous_folder(const char* folder, char mode) {
  lstrcpynA(previous_install_folder, folder, path_capacity);
  if (mode == value_is_file_path) cut_to_folder(previous_install_folder, ansi_lead_byte);
  previous_install_found = true;
}

EntryOutcome search_registry_entry(const SearchEntryFields& f) {
  char* key = f.field[1];
  char* subkey = std::strchr(key, '\\');
  if (subkey != nullptr) *subkey++ = '\0';
  HKEY root = root_key_from_name(key);
  if (root == nullptr) return entry_end;
  const char mode = f.field[3][0];
  const int view64 = f.count > 4 && f.field[4][0] == 'Y';
  if (mode == value_found_only) {
    if (!registry_value_exists(root, subkey != nullptr ? subkey : "", f.field[2], view64)) return entry_next;
    previous_install_found = true;
    return entry_end;
  }
  const char* value = read_registry_string(root, subkey != nullptr ? subkey : "", f.field[2], view64);
  if (value == nullptr) return entry_next;
  char* text = registry_string;
  if (!cut_quoted_value(&text)) return entry_end;
  set_previous_folder(text, mode);
  return entry_next;
}

EntryOutcome search_ini_entry(const SearchEntryFields& f) {
  int is_64bit = 0;
  const char* folder = std::strchr(f.field[1], '<') != nullptr ? expand_folder_token(f.field[1], &is_64bit) : "";
  char path[path_capacity];
  ini_entry_path(f.field[1], folder, path, sizeof path, ansi_lead_byte);
  const char mode = f.field[4][0];
  if (is_64bit) redirection_off();
  char value[value_capacity] = "";
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
    GetPrivateProfileStringA(f.field[2], f.field[3], "", value, sizeof value, path);
  if (is_64bit) redirection_restore();
  if (value[0] == '\0') return entry_next;
  if (mode == value_found_only) {
    previous_install_found = true;
    return entry_end;
  }
  char* text = value;
  if (!cut_ini_value(&text)) return entry_end;
  set_previous_folder(text, mode);
  return entry_next;
}

// Methods 2 and 4: the search dialog takes over `entry` (its copy of the
// entry text, which it frees) and the fields pointing into it.
EntryOutcome start_search_dialog(char* entry, const SearchEntryFields& f, HWND* dialog) {
  FileSearchParameters& p = new_file_search();
  p.file_name = f.field[1];
  if (f.field[0][0] == method_namespace) {
    p.mode = search_field_number(f.field[2]);
    p.depth_limit = search_field_number(f.field[3]);
  } else {
    p.folder_list = f.field[2];
    p.recurse = search_field_number(f.field[3]);
  }
  p.title = f.field[4];
  p.text = f.field[5];
  *dialog = create_search_dialog(search_for_file, reinterpret_cast<LPARAM>(entry));
  return *dialog != nullptr ? entry_dialog : entry_end;
}

EntryOutcome search_locate_entry(const SearchEntryFields& f) {
  if (asks_no_questions()) return entry_next;
  if (locate_folder(f.field[1], f.field[2]) == 2) {
    cancel_requested = 1;
    return entry_end;
  }
  return entry_next;  // the walk ends there when the chosen folder is not empty
}

EntryOutcome search_running_entry(const SearchEntryFields& f) {
  char path[path_capacity] = "";
  if (find_running_program(f.field[1], path) == 0) return entry_next;
  previous_install_found = true;
  // The folder with its trailing '\'.
  split_path(previous_install_folder, path_capacity, nullptr, 0, path);
  return entry_next;
}

// Handles one entry (a heap copy, which it frees unless a dialog took it).
EntryOutcome handle_entry(char* entry, HWND* dialog) {
  SearchEntryFields f;
  EntryOutcome outcome = entry_end;  // an entry short of fields ends the search
  if (split_search_entry(entry, &f)) {
    switch (entry[0]) {
      case method_registry: outcome = search_registry_entry(f); break;
      case method_ini: outcome = search_ini_entry(f); break;
      case method_namespace:
      case method_folder_list: outcome = start_search_dialog(entry, f, dialog); break;
      case method_locate: outcome = search_locate_entry(f); break;
      case method_running: outcome = search_running_entry(f); break;
      default: outcome = entry_next; break;
    }
  }
  // After entry_dialog the copy belongs to the dialog, which still reads its fields; freeing it
  // here would leave file_search dangling.
  if (outcome != entry_dialog) HeapFree(GetProcessHeap(), 0, entry);
  return outcome;
}

// A copy is needed because splitting writes into the text, while the list must stay intact for
// later calls that scan it again from the start.
char* copy_entry(const SearchEntrySpan& span) {
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, span.length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, span.text, span.length);
  copy[span.length] = '\0';
  return copy;
}

HWND end_search() {
  end_previous_installation_search();
  return nullptr;
}

}  // namespace

HWND start_previous_installation_search(HANDLE* done) {
  search_done_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  *done = search_done_event;
  return search_previous_installation();
}

void end_previous_installation_search() {
  if (search_done_event != nullptr) SetEvent(search_done_event);
}

void note_previous_installation_found() { previous_install_found = true; }

bool previous_installation_found() { return previous_install_found; }

HWND search_previous_installation() {
  const char* list = run_strings.previous_install_search;
  if (list == nullptr || list[0] == '\0') return end_search();
  const char* cursor = list;
  SearchEntrySpan span;
  // Each call rescans from the first entry. With 2 entries processed, positions 0 and 1 are
  // skipped and position 2 is handled next.
  for (int position = 0; previous_install_folder[0] == '\0' && !previous_install_found; ++position) {
    if (!next_search_entry(&cursor, &span)) break;
    if (position < previous_install_processed) continue;
    // Counted before handling, so that the call made after a dialog goes on with the following
    // entry and does not repeat this one.
    ++previous_install_processed;
    char* entry = copy_entry(span);
    if (entry == nullptr) break;
    HWND dialog = nullptr;
    const EntryOutcome outcome = handle_entry(entry, &dialog);
    // The event is not signalled yet: the dialog does that on a cancel, or calls this function
    // again.
    if (outcome == entry_dialog) return dialog;
    if (outcome == entry_end) break;
  }
  return end_search();
}

const char* read_registry_string(HKEY root, const char* subkey, const char* name, int view64) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, full_registry_access(view64), &key) != ERROR_SUCCESS) return nullptr;
  DWORD type = 0;
  DWORD size = 0;
  const char* result = nullptr;
  // A value longer than the buffer is taken as not there, as is one that
  // fills it without its terminator.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size <= value_capacity) {
    std::memset(registry_string, 0, sizeof registry_string);
    DWORD read = value_capacity;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(registry_string), &read) ==
            ERROR_SUCCESS &&
        type == REG_SZ && (read < value_capacity || registry_string[value_capacity - 1] == '\0'))
      result = registry_string;
  }
  RegCloseKey(key);
  return result;
}

int registry_value_exists(HKEY root, const char* subkey, const char* name, int view64) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, full_registry_access(view64), &key) != ERROR_SUCCESS) return 0;
  // Neither type nor data is asked for, so a value of any type or length counts.
  const int exists = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}
