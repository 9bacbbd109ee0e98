/*
 * Takes back one record entry per call: undo_entry() picks a handler by the entry's kind, and the
 * handler copies the texts it needs into C strings, has paths and registry keys checked, and then
 * deletes, restores or unregisters. Results gather in the caller's UndoOutcome, as counts of
 * refused and failed entries and as newline-separated lists of paths. Later handlers read those
 * lists, so the order of calls matters: files come before the folders that hold them and inner
 * folders before outer ones. The caller fills drives, and for an uninstall also shared_paths and
 * own_program, before the first call.
 */
#include "uninstall/win32/undo_entries.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "actions/assembly_rows.h"
#include "actions/win32/com_services.h"
#include "actions/win32/net_assemblies.h"
#include "actions/win32/run_program.h"
#include "actions/win32/shortcuts.h"
#include "base/text_case.h"
#include "base/text_format.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "checks/win32/running_program.h"
#include "checks/win32/system_probes.h"
#include "uninstall/uninstall_rules.h"

namespace {

// An entry's text as a C string (heap; freed with the holder).
struct Text {
  // Null when memory ran out; c() then gives an empty string, which the path check refuses, since
  // it is no full path.
  char* s;
  explicit Text(const RecordEntry& e, int t) {
    s = static_cast<char*>(std::malloc(e.length[t] + 1));
    if (s != nullptr) {
      std::memcpy(s, e.text[t], e.length[t]);
      s[e.length[t]] = '\0';
    }
  }
  ~Text() { std::free(s); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const char* c() const { return s != nullptr ? s : ""; }
};

void add_line(ByteBuffer* list, const char* text) {
  byte_buffer_append_text(list, text);
  byte_buffer_append_byte(list, '\n');
}

// Compares whole lines, case ignored: a list holding C:\App\tool.dll does not hold C:\App\tool.
// The newline that add_line() puts after the last path leaves an empty rest, which ends the loop.
bool list_holds_line(const ByteBuffer* list, const char* line) {
  const size_t length = std::strlen(line);
  for (const char* p = byte_buffer_text(list); *p != '\0';) {
    const char* end = std::strchr(p, '\n');
    const size_t part = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (same_span_ignoring_case(p, part, line, length)) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

// Something the folder holds goes at the restart, and all the rest goes
// before it: the uninstaller itself, once the uninstall has ended. (A
// folder that holds only the uninstaller goes with it.)
bool holds_only_what_goes(const char* folder, const UndoOutcome* outcome) {
  char pattern[MAX_PATH], child[MAX_PATH];
  if (format_text(pattern, sizeof pattern, "%s\\*", folder) >= sizeof pattern) return false;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool only = true, at_restart = false;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    if (format_text(child, sizeof child, "%s\\%s", folder, found.cFileName) >= sizeof child) {
      only = false;
    } else if (list_holds_line(&outcome->at_restart, child)) {
      at_restart = true;
    } else {
      only = outcome->own_program != nullptr && same_text_ignoring_case(child, outcome->own_program);
    }
  } while (only && FindNextFileA(find, &found));
  FindClose(find);
  return only && at_restart;
}

// The folder holds nothing but the way to the uninstaller itself: the
// program, or a folder on its way that goes with it. Such a folder is
// removed by the batch file that removes the program after it ends.
bool goes_with_own_program(const char* folder, const UndoOutcome* outcome) {
  const char* program = outcome->own_program;
  const size_t length = std::strlen(folder);
  if (program == nullptr || !starts_with_ignoring_case(program, folder) || program[length] != '\\') return false;
  const char* next = program + length + 1;
  const char* end = std::strchr(next, '\\');
  const size_t next_length = end != nullptr ? static_cast<size_t>(end - next) : std::strlen(next);
  if (end != nullptr) {
    char child[MAX_PATH];
    const size_t child_length = static_cast<size_t>(end - program);
    if (child_length >= sizeof child) return false;
    std::memcpy(child, program, child_length);
    child[child_length] = '\0';
    if (!list_holds_line(&outcome->own_folders, child)) return false;
  }
  char pattern[MAX_PATH];
  if (format_text(pattern, sizeof pattern, "%s\\*", folder) >= sizeof pattern) return false;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool only = true;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    if (!same_span_ignoring_case(found.cFileName, std::strlen(found.cFileName), next, next_length)) only = false;
  } while (only && FindNextFileA(find, &found));
  FindClose(find);
  return only;
}

// Redirection off for entries of the 64-bit view, always paired.
struct View {
  int off;
  // Needs is_wow64 set beforehand. As the destructor restores the redirection, a handler may
  // return at any step after this.
  explicit View(int view64) : off(view64 && is_wow64) {
    if (off) redirection_off();
  }
  ~View() {
    if (off) redirection_restore();
  }
};

// No folder on the way to `path` (nor `path` itself) is a link or a
// junction: the record names what the install made, never a place a link
// leads to.
bool path_has_link(const char* path) {
  const size_t length = std::strlen(path);
  char* part = static_cast<char*>(std::malloc(length + 1));
  // Without memory the answer is yes, so the path is refused rather than acted on unchecked.
  if (part == nullptr) return true;
  bool link = false;
  // Starts past the drive and its backslash and tests the path at each later backslash and at its
  // end: C:\App\a.dll is tested as C:\App (i = 6) and whole (i = 12). A part that does not exist
  // is no link.
  for (size_t i = 3; i <= length && !link; ++i) {
    if (i < length && path[i] != '\\') continue;
    std::memcpy(part, path, i);
    part[i] = '\0';
    const DWORD attributes = GetFileAttributesA(part);
    link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  std::free(part);
  return link;
}

// The gate for paths from the record: it logs and counts a refusal itself, so callers only return.
// The text check comes first, as path_has_link() relies on a drive and backslash in the first
// three characters.
bool acceptable_path(const char* path, UndoOutcome* outcome) {
  const PathVerdict verdict = check_record_path(path, std::strlen(path), outcome->drives);
  if (verdict == path_accepted && !path_has_link(path)) return true;
  log_line("  refused: %s (%s)", path, verdict == path_accepted ? "a link on the way" : "outside the install");
  ++outcome->refused;
  return false;
}

// Deletes the file; one in use goes at the next restart.
void remove_file(const char* path, UndoOutcome* outcome) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  if (DeleteFileA(path)) {
    log_line("  deleted %s", path);
    return;
  }
  if (MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    log_line("  in use, deleted at the restart: %s", path);
    add_line(&outcome->at_restart, path);
    outcome->restart_needed = 1;
    return;
  }
  log_line("  not deleted: %s (error %lu)", path, GetLastError());
  ++outcome->failed;
}

// Text 0 is the file, text 1 the copy of what was there before, if one was kept. A file the
// install replaced is put back or kept, while one it added is deleted.
void undo_file(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0), backup(e, 1);
  if (!acceptable_path(path.c(), outcome)) return;
  if (list_holds_line(&outcome->shared_paths, path.c())) return;  // its shared count decides
  View view(e.view);
  if (e.flags & record_existed) {
    // The backup's path comes from the record as well, so it passes the same check before anything
    // is copied from it or deleted.
    if (backup.c()[0] != '\0' && acceptable_path(backup.c(), outcome) &&
        GetFileAttributesA(backup.c()) != INVALID_FILE_ATTRIBUTES) {
      // CopyFileA cannot overwrite a read-only or hidden file.
      SetFileAttributesA(path.c(), FILE_ATTRIBUTE_NORMAL);
      if (CopyFileA(backup.c(), path.c(), FALSE)) {
        log_line("  put back %s", path.c());
        SetFileAttributesA(backup.c(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(backup.c());
      } else if (MoveFileExA(backup.c(), path.c(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        log_line("  in use, put back at the restart: %s", path.c());
        add_line(&outcome->at_restart, path.c());
        outcome->restart_needed = 1;
      } else {
        ++outcome->failed;
      }
    } else {
      // It was there before this product and no copy of the old one is
      // left: another program may need it.
      log_line("  kept (there before the install): %s", path.c());
    }
    return;
  }
  remove_file(path.c(), outcome);
}

// Tries four ends in turn: removed now, at the restart, by the batch file after the program ends,
// or kept. A kept folder counts neither as failed nor as refused, so the exit code stays the same.
void undo_folder(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0);
  if (!acceptable_path(path.c(), outcome)) return;
  View view(e.view);
  const DWORD attributes = GetFileAttributesA(path.c());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // RemoveDirectoryA takes only an empty folder, so the call is itself the test for leftover
  // files.
  if (RemoveDirectoryA(path.c())) {
    log_line("  removed folder %s", path.c());
    return;
  }
  // Windows carries out the registered operations in order, so deletions registered earlier are
  // done when the folder's turn comes. restart_needed needs no setting here: the item inside that
  // waits for the restart has set it.
  if (holds_only_what_goes(path.c(), outcome) && MoveFileExA(path.c(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    log_line("  folder removed at the restart: %s", path.c());
    add_line(&outcome->at_restart, path.c());
    return;
  }
  if (goes_with_own_program(path.c(), outcome)) {
    log_line("  folder removed with the uninstaller, after it ends: %s", path.c());
    add_line(&outcome->own_folders, path.c());
    return;
  }
  log_line("  folder kept (it holds other files): %s", path.c());
  add_line(&outcome->kept_folders, path.c());
}

// Checks the raw text by its length, as `subkey` would hide whatever follows a zero byte; `subkey`
// is for the log alone.
bool registry_acceptable(const RecordEntry& e, const char* subkey, UndoOutcome* outcome) {
  if (registry_entry_acceptable(e.number, e.text[0], e.length[0])) return true;
  log_line("  refused: registry key \"%s\" of root %08x", subkey, e.number);
  ++outcome->refused;
  return false;
}

// Sign-extends as the Windows headers do: 0x80000002 (HKEY_LOCAL_MACHINE) becomes
// 0xFFFFFFFF80000002 in a 64-bit build.
HKEY root_of(uint32_t code) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<int32_t>(code))); }

void undo_registry_value(const RecordEntry& e, UndoOutcome* outcome) {
  Text subkey(e, 0), name(e, 1);
  if (!registry_acceptable(e, subkey.c(), outcome)) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root_of(e.number), subkey.c(), 0, KEY_SET_VALUE | registry_view(e.view), &key) != ERROR_SUCCESS)
    return;
  const char* value_name = name.c()[0] != '\0' ? name.c() : nullptr;
  if (e.flags & record_existed) {
    // One byte more than the data, so that an empty old value does not turn into malloc(0), whose
    // null would read as out of memory.
    uint8_t* old = static_cast<uint8_t*>(std::malloc(e.length[2] + 1));
    const long size = old != nullptr ? decode_old_value(e.text[2], e.length[2], e.aux, old) : -1;
    // aux carries the value's type, with the top bit as the mark for hex: 0x80000003 means
    // REG_BINARY (3) written in hex digits. On bad digits the size is -1 and the present value is
    // left.
    if (size >= 0)
      RegSetValueExA(key, value_name, 0, e.aux & ~old_value_is_hex, old, static_cast<DWORD>(size));
    std::free(old);
    log_line("  registry value put back: %s \"%s\"", subkey.c(), name.c());
  } else {
    RegDeleteValueA(key, value_name);
    log_line("  registry value deleted: %s \"%s\"", subkey.c(), name.c());
  }
  RegCloseKey(key);
}

using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

// Deletes only a key without subkeys and values, so what others put there keeps it. RegDeleteKeyA
// stops at subkeys but takes values along, hence the count first. The key's own values and inner
// keys have to be undone before it.
void undo_registry_key(const RecordEntry& e, UndoOutcome* outcome) {
  Text subkey(e, 0);
  if (!registry_acceptable(e, subkey.c(), outcome)) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root_of(e.number), subkey.c(), 0, KEY_READ | registry_view(e.view), &key) != ERROR_SUCCESS)
    return;
  DWORD subkeys = 1, values = 1;
  const LONG info = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                     nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (info != ERROR_SUCCESS || subkeys != 0 || values != 0) {
    if (!outcome->keys_tried_again) log_line("  registry key kept (not empty): %s", subkey.c());
    return;
  }
  LONG result;
  // Looked up at run time, as early Windows versions lack RegDeleteKeyExA; RegDeleteKeyA has no
  // argument to choose the 64-bit view.
  auto delete_ex = e.view ? reinterpret_cast<DeleteKeyExFn>(reinterpret_cast<void*>(
                                GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")))
                          : nullptr;
  if (delete_ex != nullptr)
    result = delete_ex(root_of(e.number), subkey.c(), KEY_WOW64_64KEY, 0);
  else
    result = RegDeleteKeyA(root_of(e.number), subkey.c());
  log_line("  registry key %s: %s", subkey.c(), result == ERROR_SUCCESS ? "deleted" : "not deleted");
}

const char shared_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

void undo_shared_count(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, shared_key, 0, full_registry_access(e.view), &key) != ERROR_SUCCESS) return;
  DWORD count = 0, type = 0, size = sizeof count;
  // Without a readable four-byte count it is unknown who else uses the file, so it stays.
  if (RegQueryValueExA(key, path.c(), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS ||
      size != sizeof count) {
    RegCloseKey(key);
    log_line("  shared count of %s: missing, file kept", path.c());
    return;
  }
  // Takes off e.number but stops at 0: 3 less 1 leaves 2 and the file stays, while 1 less 2 would
  // wrap round in the unsigned type.
  count = count > e.number ? count - e.number : 0;
  if (count > 0) {
    RegSetValueExA(key, path.c(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    RegCloseKey(key);
    log_line("  shared count of %s: %lu, file kept", path.c(), count);
    return;
  }
  RegDeleteValueA(key, path.c());
  RegCloseKey(key);
  log_line("  shared count of %s: 0", path.c());
  if (!acceptable_path(path.c(), outcome)) return;
  View view(e.view);
  remove_file(path.c(), outcome);
  // The folder of a shared file may have been made by another product's
  // install, which kept it for this file: emptied now, it goes too.
  char folder[MAX_PATH];
  if (std::strlen(path.c()) >= sizeof folder) return;
  split_path(folder, sizeof folder, nullptr, 0, path.c());
  // Longer than 3 leaves out a drive's root; a folder that still holds something stays, as
  // RemoveDirectoryA fails on it.
  if (std::strlen(folder) > 3 && RemoveDirectoryA(folder)) log_line("  removed folder %s", folder);
}

void undo_ini_entry(const RecordEntry& e, UndoOutcome* outcome) {
  Text file(e, 0), section(e, 1), key(e, 2), old(e, 3);
  if (!acceptable_path(file.c(), outcome)) return;
  // Without this test the write would create a file that is gone.
  if (GetFileAttributesA(file.c()) == INVALID_FILE_ATTRIBUTES) return;
  WritePrivateProfileStringA(section.c(), key.c(), (e.flags & record_existed) ? old.c() : nullptr, file.c());
  // A section the removal left empty goes too.
  char probe[4];
  // Four bytes are enough, as only zero against non-zero counts: one key left gives a length above
  // 0. A null key name then deletes the whole section.
  if (!(e.flags & record_existed) && GetPrivateProfileSectionA(section.c(), probe, sizeof probe, file.c()) == 0)
    WritePrivateProfileStringA(section.c(), nullptr, nullptr, file.c());
  // With all names null, the call flushes the system's cached copy of the file.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c());
  log_line("  INI entry [%s] %s: %s", section.c(), key.c(), (e.flags & record_existed) ? "put back" : "removed");
}

const char environment_key[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

void undo_path_entry(const RecordEntry& e, UndoOutcome*) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, environment_key, 0, full_registry_access(e.view), &key) != ERROR_SUCCESS)
    return;
  DWORD type = 0, size = 0;
  char* value = nullptr;
  if (RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // Registry text need not end in a zero, so one zeroed byte is added past the size read.
    value = static_cast<char*>(std::calloc(size + 1, 1));
    if (value != nullptr && RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS) {
      std::free(value);
      value = nullptr;
    }
  }
  ByteBuffer changed = {};
  if (value != nullptr && path_without_entry(value, e.text[0], e.length[0], &changed)) {
    // `type` goes back as it was read: REG_EXPAND_SZ written as REG_SZ would leave entries such as
    // %SystemRoot% unexpanded.
    RegSetValueExA(key, "Path", 0, type, reinterpret_cast<const BYTE*>(byte_buffer_text(&changed)),
                   static_cast<DWORD>(changed.size + 1));
    // Tells running programs such as Explorer to read the environment again; hung windows are
    // passed over and others get at most 100 ms each.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 100, nullptr);
    log_line("  Path entry removed");
  }
  byte_buffer_release(&changed);
  std::free(value);
  RegCloseKey(key);
}

using ServerFn = HRESULT(STDAPICALLTYPE*)();

void run_hidden(const char* command, int view64) { run_program(command, 1, 0, SW_HIDE, nullptr, view64 && is_wow64); }

// Three ways: a program is run with /UnregServer, a 64-bit DLL goes to the 64-bit regsvr32 because
// a 32-bit process cannot load it, and other DLLs are loaded and called here. The file must still
// be there, so its own entry comes later.
void undo_com_server(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0);
  if (!acceptable_path(path.c(), outcome)) return;
  const size_t length = std::strlen(path.c());
  const bool program = length > 4 && same_text_ignoring_case(path.c() + length - 4, ".exe");
  char command[2048];
  if (program) {
    if (format_text(command, sizeof command, "\"%s\" /UnregServer", path.c()) < sizeof command)
      run_hidden(command, e.view);
  } else if (e.view && is_wow64) {
    char system[MAX_PATH];
    redirection_off();
    const UINT got = GetSystemDirectoryA(system, sizeof system);
    redirection_restore();
    if (got > 0 &&
        format_text(command, sizeof command, "\"%s\\regsvr32.exe\" /u /s \"%s\"", system, path.c()) < sizeof command)
      run_hidden(command, 1);
  } else {
    HMODULE library = LoadLibraryExA(path.c(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library != nullptr) {
      auto entry = reinterpret_cast<ServerFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllUnregisterServer")));
      if (entry != nullptr) entry();
      FreeLibrary(library);
    }
  }
  log_line("  COM server unregistered: %s", path.c());
}

// Has to run before the service's file entry: a running service keeps its program file in use, and
// the deletion would then wait for a restart.
void undo_service(const RecordEntry& e, UndoOutcome*) {
  Text name(e, 0);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return;
  remove_existing_service(manager, name.c());
  CloseServiceHandle(manager);
  log_line("  service stopped and deleted: %s", name.c());
}

// The tools the install ran for the assembly, run backwards; the cache
// helper is the copy the install kept beside the uninstaller.
void undo_assembly(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0), helper(e, 1), cache_name(e, 2);
  if (!acceptable_path(path.c(), outcome)) return;
  if (helper.c()[0] != '\0' && !acceptable_path(helper.c(), outcome)) return;
  char framework[MAX_PATH] = "";
  // A framework folder that is not found goes on as an empty string;
  // build_assembly_undo_commands() judges whether commands can be made.
  if (!find_framework_folder(e.view, framework, sizeof framework)) framework[0] = '\0';
  const AssemblyEntry entry = {path.c(), cache_name.c(), e.number};
  AssemblyCommands commands;
  if (!build_assembly_undo_commands(&entry, framework, helper.c(), &commands)) {
    ++outcome->failed;
    return;
  }
  for (int i = 0; i < commands.count; ++i) run_hidden(commands.line[i], e.view);
  log_line("  assembly unregistered (%d tools): %s", commands.count, path.c());
}

void undo_pin(const RecordEntry& e, UndoOutcome* outcome) {
  Text path(e, 0);
  if (!acceptable_path(path.c(), outcome)) return;
  // The shell offers the verb only while the pin is there: its absence
  // means the user took the pin away already.
  log_line("  pin of %s: %s", path.c(), invoke_shell_verb(path.c(), e.number) ? "taken away" : "not there");
}

// The product's program is ended: its windows closed first, then by force.
void end_running_program(const RecordEntry& e, UndoOutcome* outcome) {
  Text name(e, 0);
  char path[path_capacity] = "";
  if (find_running_program(name.c(), path) == 0) return;
  run_settings.close_running_program = 1;
  const int ended = close_running_program_now();
  log_line("  running program %s: %s", path, ended ? "ended" : "still running");
  if (!ended) ++outcome->failed;
}

}  // namespace

// Called by both the uninstall and the rollback. Kinds without a case, such as entry_text, do
// nothing.
void undo_entry(const RecordEntry& e, UndoOutcome* outcome) {
  switch (e.kind) {
    case entry_file: undo_file(e, outcome); break;
    case entry_folder: undo_folder(e, outcome); break;
    case entry_shared_count: undo_shared_count(e, outcome); break;
    case entry_font: {
      Text path(e, 0);
      if (acceptable_path(path.c(), outcome))
        log_line("  font %s taken from the font table: %s", path.c(), RemoveFontResourceA(path.c()) ? "done" : "it was not there");
      break;
    }
    case entry_com_server: undo_com_server(e, outcome); break;
    case entry_service: undo_service(e, outcome); break;
    case entry_assembly: undo_assembly(e, outcome); break;
    case entry_registry_key: undo_registry_key(e, outcome); break;
    case entry_registry_value: undo_registry_value(e, outcome); break;
    case entry_pin: undo_pin(e, outcome); break;
    case entry_shortcut:
    case entry_internet_shortcut: {
      Text path(e, 0);
      if (acceptable_path(path.c(), outcome)) remove_file(path.c(), outcome);
      break;
    }
    case entry_ini_entry: undo_ini_entry(e, outcome); break;
    case entry_path_entry: undo_path_entry(e, outcome); break;
    case entry_running_program: end_running_program(e, outcome); break;
    default: break;
  }
}

// Fills drives with upper-case letters: Windows on c: and the program on D: give "CD", both on C:
// give "CC", which does no harm. A program path without a drive letter adds none.
void set_accepted_drives(UndoOutcome* outcome, const char* program_path) {
  char system[MAX_PATH];
  size_t n = 0;
  if (GetWindowsDirectoryA(system, sizeof system) > 0 && system[1] == ':')
    outcome->drives[n++] = static_cast<char>(fold_ascii_case(system[0]) - 'a' + 'A');
  if (program_path[0] != '\0' && program_path[1] == ':')
    outcome->drives[n++] = static_cast<char>(fold_ascii_case(program_path[0]) - 'a' + 'A');
  outcome->drives[n] = '\0';
}
