/*
 * Keeps two accounts of what an install changes. The record functions build a RecordEntry with
 * entry_of, and add encodes it into one buffer, which write_install_record joins with the record
 * already at its path. The second account lists replaced files kept aside for a rollback, both in
 * memory and in a journal on disk that outlives the process. Functions that note an earlier state
 * (registry values, ini entries, services, shared counts, own files) must run before the change
 * they describe, or they take the new state for the old. Everything lives in file-level variables
 * without locking until free_install_record.
 */
#include "install/win32/install_recorder.h"

#include <cstdlib>
#include <cstring>

#include "base/aside_list.h"
#include "base/install_record.h"
#include "base/registry_roots.h"
#include "base/text_case.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "install/win32/earlier_aside_files.h"

namespace {

// This run's entries, encoded, and how many.
ByteBuffer run_entries;
uint32_t run_entry_count;
// Kept-aside files in the layout record_kept_aside writes: a view digit, then two NUL-ended paths.
ByteBuffer aside_files;
// Files the run writes for itself, each as a view digit and one NUL-ended path; keep_own_file
// decides which get in.
ByteBuffer own_file_list;
// Opened by the first journal line and held open until close_aside_journal.
HANDLE aside_journal = INVALID_HANDLE_VALUE;

// Appends one line to the aside list in the install folder. The line goes to the system at once
// and not into a buffer of this process, so it survives the process being ended. Callers write it
// before they make the aside file, so a line may name a file that never came to exist. When the
// list cannot be opened nothing is reported, and the next call tries again.
void journal_line(const char* destination, const char* aside, int view64) {
  if (aside_journal == INVALID_HANDLE_VALUE) {
    char path[MAX_PATH];
    if (!aside_list_path(install_folder, path, sizeof path)) return;
    aside_journal = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (aside_journal == INVALID_HANDLE_VALUE) return;
    // OPEN_ALWAYS keeps the lines an earlier run left and starts at offset 0, so without this move
    // the new lines would overwrite them.
    SetFilePointer(aside_journal, 0, nullptr, FILE_END);
  }
  ByteBuffer line = {};
  DWORD written = 0;
  if (append_aside_line(&line, {view64, destination, aside}))
    WriteFile(aside_journal, line.data, static_cast<DWORD>(line.size), &written, nullptr);
  byte_buffer_release(&line);
}
// The last backup made, until its file is recorded.
char backup_destination[MAX_PATH];
// Meaningful only while backup_destination names the file being recorded.
char backup_copy[MAX_PATH];

// The entry only points at the caller's texts, so they must stay alive until add has encoded it. A
// null text becomes an empty one, which leaves each text pointer usable and its length 0.
RecordEntry entry_of(uint8_t kind, int view64, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
                     const char* t3 = nullptr) {
  RecordEntry e = {};
  e.kind = kind;
  e.view = view64 ? 1 : 0;
  const char* texts[record_max_texts] = {t0, t1, t2, t3};
  for (size_t i = 0; i < record_max_texts; ++i) {
    e.text[i] = texts[i] != nullptr ? texts[i] : "";
    e.length[i] = static_cast<uint32_t>(std::strlen(e.text[i]));
  }
  return e;
}

void add(const RecordEntry& e) {
  // The count rises only when the encoding succeeded, so that it agrees with the bytes;
  // write_install_record hands both on together.
  if (record_encode_entry(&run_entries, e)) ++run_entry_count;
}

// Called by walk_folder_path for the folders of a path; context is the view64 of
// make_recorded_folder. Only a folder made here gets an entry, so one that was there before is
// never taken for the install's own.
int create_and_record(const char* folder, void* context) {
  if (CreateDirectoryA(folder, nullptr)) {
    add(entry_of(entry_folder, *static_cast<int*>(context), folder));
    return 1;
  }
  const DWORD error = GetLastError();
  // An existing folder is no failure. Windows may also answer access denied for a level that
  // exists, such as a drive root, and the walk has to get past it to the levels below.
  return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

// Each missing key of `subkey`, outermost first, recorded as one the
// install creates.
void record_missing_keys(HKEY root, uint32_t root_code, const char* subkey, int view64) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, KEY_READ | registry_view(view64), &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return;
  }
  const size_t length = std::strlen(subkey);
  char* part = static_cast<char*>(std::malloc(length + 1));
  if (part == nullptr) return;
  for (size_t i = 0; i <= length; ++i) {
    if (subkey[i] != '\\' && subkey[i] != '\0') continue;
    // A leading backslash would give an empty key name.
    if (i == 0) continue;
    std::memcpy(part, subkey, i);
    part[i] = '\0';
    // With "Software" present and "Software\A\B" wanted, the prefixes tried are "Software",
    // "Software\A" and "Software\A\B"; the first opens and is passed over, the other two are
    // recorded in that order.
    if (RegOpenKeyExA(root, part, 0, KEY_READ | registry_view(view64), &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      continue;
    }
    RecordEntry e = entry_of(entry_registry_key, view64, part);
    e.number = root_code;
    add(e);
  }
  std::free(part);
}

uint32_t root_code_of(HKEY root) {
  // Predefined root handles are sign-extended in a 64-bit process: HKEY_LOCAL_MACHINE is
  // 0xFFFFFFFF80000002 there, and the cast cuts it to 0x80000002, the same code as in a 32-bit
  // process. A handle outside the range of predefined roots gives 0, which record_registry_value
  // refuses.
  const uint32_t code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root));
  return code >= root_classes_root && code <= root_dyn_data ? code : 0;
}

// The entries of a ';'-separated list, each without blanks around it.
bool list_has(const char* list, const char* item, size_t item_length) {
  for (const char* p = list; p != nullptr && *p != '\0';) {
    const char* end = std::strchr(p, ';');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (same_span_ignoring_case(p, length, item, item_length)) return true;
    p = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

// view64 is only written into the entries and does not choose the folder: the caller must already
// have switched redirection to match, as make_listed_folder does. An existing folder returns 1 and
// leaves no entry.
int make_recorded_folder(const char* folder, int view64) {
  const DWORD attributes = GetFileAttributesA(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  return walk_folder_path(folder, ansi_lead_byte, create_and_record, &view64);
}

void record_made_folder(const char* folder, int view64, int first) {
  const size_t before = run_entries.size;
  add(entry_of(entry_folder, view64, folder));
  // Equal sizes mean that add wrote nothing, so there is no entry to move.
  if (!first || run_entries.size == before || run_entries.failed) return;
  // The new entry's bytes go to the front: rotate the buffer.
  const size_t length = run_entries.size - before;
  // With 100 bytes before and a new entry of 30, the entry is saved, the 100 bytes move up to
  // offset 30 and the entry lands at 0. The save must come first because the move overwrites the
  // entry's old place. Without memory the entry stays at the end, still valid and counted.
  char* moved = static_cast<char*>(std::malloc(length));
  if (moved == nullptr) return;
  std::memcpy(moved, run_entries.data + before, length);
  std::memmove(run_entries.data + length, run_entries.data, before);
  std::memcpy(run_entries.data, moved, length);
  std::free(moved);
}

void record_backup(const char* destination, const char* backup) {
  lstrcpynA(backup_destination, destination, sizeof backup_destination);
  lstrcpynA(backup_copy, backup, sizeof backup_copy);
}

void record_installed_file(const char* destination, int existed, int view64) {
  // The names are compared because a backup whose copy then failed stays remembered, and must not
  // be attached to the next file.
  const bool backed_up = existed && lstrcmpiA(backup_destination, destination) == 0;
  RecordEntry e = entry_of(entry_file, view64, destination, backed_up ? backup_copy : "");
  if (existed) e.flags = record_existed;
  add(e);
  // Uses up the backup, so a later entry for the same destination does not claim it again.
  backup_destination[0] = '\0';
}

// Has to run before add_shared_dll_reference, as install_listed_file does, since raising the count
// may create the key that is looked for here.
void record_shared_count(const char* destination, int view64) {
  record_missing_keys(HKEY_LOCAL_MACHINE, root_local_machine, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                      view64);
  RecordEntry e = entry_of(entry_shared_count, view64, destination);
  e.number = 1;
  add(e);
}

void record_font(const char* path) { add(entry_of(entry_font, 0, path)); }

void record_com_server(const char* path, int view64) { add(entry_of(entry_com_server, view64, path)); }

void record_service(const char* name, int view64) {
  RecordEntry e = entry_of(entry_service, view64, name);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  // A service that can be opened now was there before the install and is flagged so.
  SC_HANDLE service = manager != nullptr ? OpenServiceA(manager, name, SERVICE_QUERY_STATUS) : nullptr;
  if (service != nullptr) {
    e.flags = record_existed;
    CloseServiceHandle(service);
  }
  if (manager != nullptr) CloseServiceHandle(manager);
  add(e);
}

void record_assembly(const char* path, const char* cache_name, const char* cache_helper, unsigned flags,
                     int view64) {
  // The helper goes before the cache name here, the reverse of the parameter order; a reader of
  // the entry must follow this order.
  RecordEntry e = entry_of(entry_assembly, view64, path, cache_helper, cache_name);
  e.number = flags;
  add(e);
}

void record_registry_value(HKEY root, const char* subkey, const char* name, int view64) {
  const uint32_t code = root_code_of(root);
  if (code == 0 || subkey == nullptr) return;
  // Puts the entries for missing keys ahead of the entry for the value inside them.
  record_missing_keys(root, code, subkey, view64);
  RecordEntry e = entry_of(entry_registry_value, view64, subkey, name);
  e.number = code;
  HKEY key = nullptr;
  BYTE* old = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, KEY_READ | registry_view(view64), &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        size < record_max_text_length) {
      // The extra byte keeps the request above zero for an empty value.
      old = static_cast<BYTE*>(std::malloc(size + 1));
      if (old != nullptr && RegQueryValueExA(key, name, nullptr, &type, old, &size) == ERROR_SUCCESS) {
        e.flags = record_existed;
        e.aux = type;
        e.text[2] = reinterpret_cast<const char*>(old);
        e.length[2] = size;
        // Binary data may hold NULs, which the record keeps out of its
        // texts: such an old value is kept as hex digits (aux high bit).
        if (std::memchr(old, 0, size) != nullptr) {
          char* hex = static_cast<char*>(std::malloc(size * 2 + 1));
          if (hex != nullptr) {
            for (DWORD i = 0; i < size; ++i) {
              hex[2 * i] = "0123456789abcdef"[old[i] >> 4];
              hex[2 * i + 1] = "0123456789abcdef"[old[i] & 15];
            }
            std::free(old);
            // The hex text takes over old, so the one free after add releases whichever form the
            // entry points at.
            old = reinterpret_cast<BYTE*>(hex);
            e.text[2] = hex;
            e.length[2] = size * 2;
            e.aux = type | 0x80000000u;
          }
        }
      }
    }
    RegCloseKey(key);
  }
  add(e);
  std::free(old);
}

void record_running_program(const char* file_name) { add(entry_of(entry_running_program, 0, file_name)); }

void record_shortcut(const char* path) { add(entry_of(entry_shortcut, 0, path)); }

void record_pin(const char* path, uint32_t unpin_verb_string) {
  RecordEntry e = entry_of(entry_pin, 0, path);
  e.number = unpin_verb_string;
  add(e);
}

void record_internet_shortcut(const char* path) { add(entry_of(entry_internet_shortcut, 0, path)); }

void record_ini_entry(const char* file, const char* section, const char* key) {
  // A null section or key would make the profile call return a list of names in place of a value.
  if (file == nullptr || section == nullptr || key == nullptr) return;
  char old[4096];
  // A default no value can have tells a missing entry from an empty one.
  GetPrivateProfileStringA(section, key, "\x01", old, sizeof old, file);
  const bool existed = !(old[0] == '\x01' && old[1] == '\0');
  RecordEntry e = entry_of(entry_ini_entry, 0, file, section, key, existed ? old : "");
  if (existed) e.flags = record_existed;
  add(e);
}

void record_path_change(const char* old_value, const char* new_value, int view64) {
  if (new_value == nullptr) return;
  for (const char* p = new_value; *p != '\0';) {
    const char* end = std::strchr(p, ';');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    // From old "C:\A;C:\B" and new "C:\A;C:\B;C:\C" only "C:\C" is recorded. Empty items are
    // passed over, and with a null old value every other item counts as added.
    if (length > 0 && !list_has(old_value, p, length)) {
      char* item = static_cast<char*>(std::malloc(length + 1));
      if (item != nullptr) {
        std::memcpy(item, p, length);
        item[length] = '\0';
        add(entry_of(entry_path_entry, view64, item));
        std::free(item);
      }
    }
    if (end == nullptr) break;
    p = end + 1;
  }
}

// Each call adds its heading texts to the run's entries again, so it is meant to run once, after
// the other entries are in.
int write_install_record(const char* path) {
  RecordEntry name = entry_of(entry_text, 0, run_strings.product_name != nullptr ? run_strings.product_name : "");
  name.number = record_text_product_name;
  if (name.length[0] > 0) add(name);
  const char* title = message_table[message_confirm_exit].title != nullptr ? message_table[message_confirm_exit].title : "";
  RecordEntry heading = entry_of(entry_text, 0, title);
  heading.number = record_text_message_title;
  if (heading.length[0] > 0) add(heading);
  RecordEntry folder = entry_of(entry_text, 0, install_folder);
  folder.number = record_text_install_folder;
  if (folder.length[0] > 0) add(folder);

  DWORD length = 0;
  char* earlier = read_whole_file(path, 64u << 20, &length, nullptr);
  RecordView view = {};
  const RecordStatus status =
      earlier != nullptr ? record_check(reinterpret_cast<const uint8_t*>(earlier), length, &view) : record_truncated;
  if (earlier != nullptr) log_line("install record %s: earlier record %s", path, record_status_text(status));
  ByteBuffer bytes = {};
  // The view refers to the bytes of earlier, so the union must be finished before they are freed.
  int ok = record_union(status == record_ok ? &view : nullptr, reinterpret_cast<const uint8_t*>(run_entries.data),
                        run_entries.size, run_entry_count, &bytes);
  std::free(earlier);
  if (ok) ok = write_whole_file(path, bytes.data, bytes.size, CREATE_ALWAYS);
  log_line("install record %s: %u entries of this run, %s", path, run_entry_count, ok ? "written" : "not written");
  byte_buffer_release(&bytes);
  return ok;
}

// Called once the aside file really exists, unlike the journal line, which comes before it.
void record_kept_aside(const char* destination, const char* aside, int view64) {
  byte_buffer_append_byte(&aside_files, view64 ? '1' : '0');
  byte_buffer_append(&aside_files, destination, std::strlen(destination) + 1);
  byte_buffer_append(&aside_files, aside, std::strlen(aside) + 1);
}

void journal_aside_file(const char* destination, const char* aside, int view64) {
  journal_line(destination, aside, view64);
}

void close_aside_journal() {
  if (aside_journal == INVALID_HANDLE_VALUE) return;
  // The handle was opened without delete sharing, so the list cannot be deleted until it is
  // closed. A run that opened no journal returns above and leaves an earlier run's list alone.
  CloseHandle(aside_journal);
  aside_journal = INVALID_HANDLE_VALUE;
  char path[MAX_PATH];
  if (aside_list_path(install_folder, path, sizeof path)) DeleteFileA(path);
}

int keep_aside_copy(const char* path, int view64) {
  if (run_settings.keep_files_on_cancel || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
  // A copy, not a move: the file may be read before it is written (the
  // record is joined with the earlier one). Named as copy_to names the
  // files it keeps aside: a "~pd" name first, whose "~pk" twin is listed
  // before it is made.
  char folder[MAX_PATH] = {}, made[MAX_PATH], aside[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, path);
  if (lstrlenA(folder) > MAX_PATH - 14 || !GetTempFileNameA(folder, "~pd", 0, made)) return 0;
  lstrcpynA(aside, made, sizeof aside);
  char* name = std::strrchr(aside, '\\');
  if (name == nullptr || std::strncmp(name + 1, "~pd", 3) != 0) {
    DeleteFileA(made);
    return 0;
  }
  // name points at the backslash, so index 3 is the 'd': "\~pd1A2B.tmp" becomes "\~pk1A2B.tmp".
  name[3] = 'k';
  journal_line(path, aside, view64);
  const int kept = CopyFileA(path, aside, FALSE);
  // GetTempFileName created this empty file; it holds the unique number until the copy under the
  // twin name is done.
  DeleteFileA(made);
  if (!kept) {
    DeleteFileA(aside);
    return 0;
  }
  record_kept_aside(path, aside, view64);
  return 1;
}

// To be called before the file is written. A file that is missing now is listed as new; one that
// exists is listed only if its old content was kept aside.
void keep_own_file(const char* path, int view64) {
  // One that was there but could not be kept is replaced as before: the
  // rollback leaves the new one.
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !keep_aside_copy(path, view64)) return;
  byte_buffer_append_byte(&own_file_list, view64 ? '1' : '0');
  byte_buffer_append(&own_file_list, path, std::strlen(path) + 1);
}

const ByteBuffer& own_files() { return own_file_list; }

// Gives out the live buffer, not a snapshot: later record calls change it, and free_install_record
// empties it.
const ByteBuffer& run_record_entries(uint32_t* count) {
  *count = run_entry_count;
  return run_entries;
}

const ByteBuffer& kept_aside_files() { return aside_files; }

void free_install_record() {
  byte_buffer_release(&aside_files);
  byte_buffer_release(&own_file_list);
  byte_buffer_release(&run_entries);
  // Reset along with the buffer so that the two agree. The journal is not touched here;
  // close_aside_journal ends it.
  run_entry_count = 0;
}
