#include "base/win32/folder_tokens.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_state.h"
#include "base/win32/shell_names.h"

namespace {

// The folder of expand_folder_token's last answer when it is no folder of
// the run state; its caller reads it before the next expansion.
char folder_token_buffer[path_capacity] = {};

int windows_folder(char* out, size_t capacity, void*) {
  // On success the result is the length without the terminator, for a short buffer it is the size
  // needed; "C:\Windows" in 260 bytes gives 10 and passes, while a result of 260 or more means
  // nothing usable was written.
  const UINT length = GetWindowsDirectoryA(out, static_cast<UINT>(capacity));
  return length != 0 && length < capacity;
}

int system_folder(char* out, size_t capacity, void*) {
  const UINT length = GetSystemDirectoryA(out, static_cast<UINT>(capacity));
  return length != 0 && length < capacity;
}

int temp_folder(char* out, size_t capacity, void*) {
  // GetTempPathA takes the size before the buffer, the reverse of the two queries above.
  const DWORD length = GetTempPathA(static_cast<DWORD>(capacity), out);
  return length != 0 && length < capacity;
}

int special_folder(int csidl, char* out, size_t capacity, void*) {
  // special_folder_path takes no capacity and expects path_capacity bytes, so it gets a buffer of
  // that size before the copy is limited to the caller's.
  char folder[path_capacity] = {};
  if (!special_folder_path(csidl, folder)) return 0;
  lstrcpynA(out, folder, static_cast<int>(capacity));
  return 1;
}

// Reads `value` of the CurrentVersion key. The key is opened with the full
// access of all registry work; where that is refused (a user without
// administrator rights), read-only access still gives the answer.
int read_current_version_value(const char* value, int view64, char* out, size_t capacity) {
  const char* key_name = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, full_registry_access(view64), nullptr,
                      &key, nullptr) != ERROR_SUCCESS &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, KEY_QUERY_VALUE | registry_view(view64), &key) !=
          ERROR_SUCCESS) {
    return 0;
  }
  char data[path_capacity];
  // The value goes into a local buffer because read_text_value clears its output first; this way a
  // failed read leaves the caller's `out` untouched.
  const int read = read_text_value(key, value, data, sizeof data);
  RegCloseKey(key);
  if (!read) return 0;
  lstrcpynA(out, data, static_cast<int>(capacity));
  return 1;
}

int program_files(int view64, char* out, size_t capacity, void*) {
  return read_current_version_value("ProgramFilesDir", view64, out, capacity);
}

int common_files(int view64, char* out, size_t capacity, void*) {
  return read_current_version_value("CommonFilesDir", view64, out, capacity);
}

}  // namespace

FolderTokenSources run_folder_token_sources() {
  FolderTokenSources sources = {};
  sources.windows_folder = windows_folder;
  sources.system_folder = system_folder;
  sources.temp_folder = temp_folder;
  sources.special_folder = special_folder;
  sources.program_files = program_files;
  sources.common_files = common_files;
  sources.is_lead = ansi_lead_byte;
  sources.is_wow64 = is_wow64;
  sources.working_folder = working_folder;
  sources.install_folder = install_folder;
  sources.exe_folder = exe_folder;
  sources.previous_install_folder = previous_install_folder;
  // The settings and slots of the setup data: read here, and only here.
  sources.is_64bit_package = run_settings.is_64bit_package != 0;
  sources.use_previous_folder = run_settings.use_previous_folder != 0;
  sources.per_user = run_settings.per_user_install != 0;
  sources.product_name = run_strings.product_name != nullptr ? run_strings.product_name : "";
  return sources;
}

const char* expand_folder_token(const char* text, int* flag) {
  // The table may live on the stack: the returned text lies in the run state, not in the table.
  const FolderTokenSources sources = run_folder_token_sources();
  return expand_folder_token(text, &sources, folder_token_buffer, sizeof folder_token_buffer, flag);
}

const char* expand_run_token(const char* text, int* flag, void*) { return expand_folder_token(text, flag); }

void resolve_install_folder(const char* setting) {
  const FolderTokenSources sources = run_folder_token_sources();
  resolve_folder_setting(setting, token_use_install, &sources, install_folder,
                         sizeof install_folder, nullptr);
}

void resolve_backup_folder(const char* setting) {
  const FolderTokenSources sources = run_folder_token_sources();
  // Starts at 0 and is stored after the call, so a 64-bit mark from an earlier setting cannot
  // linger.
  int mark = 0;
  resolve_folder_setting(setting, token_use_backup, &sources, backup_folder_path,
                         sizeof backup_folder_path, &mark);
  backup_folder_is_64bit = mark;
}

int expand_tokens_in_text(const char* text, char* out, size_t capacity, int* flag) {
  return expand_tokens_in_text(text, out, capacity, flag, expand_run_token, nullptr);
}

int special_folder_path(int csidl, char* out) {
  int found = 0;
  // Both pointers start null, so the clean-up below can tell what was obtained when a step fails.
  // The item list is relative to the desktop, which is why the desktop folder is asked for its
  // name.
  LPITEMIDLIST location = nullptr;
  IShellFolder* desktop = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &location)) &&
      SUCCEEDED(SHGetDesktopFolder(&desktop)))
    found = parsing_name(desktop, location, out);
  if (desktop != nullptr) desktop->Release();
  free_shell_memory(location);
  return found;
}

int program_files_folder(char* out, int view64) {
  return read_current_version_value("ProgramFilesDir", view64, out, path_capacity);
}

int common_files_folder(char* out, int view64) {
  return read_current_version_value("CommonFilesDir", view64, out, path_capacity);
}
