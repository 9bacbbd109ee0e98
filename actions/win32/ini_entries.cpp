#include "actions/win32/ini_entries.h"

#include <windows.h>

#include <cstring>

#include "actions/ini_rules.h"
#include "actions/path_rules.h"
#include "actions/win32/system_path.h"
#include "checks/win32/system_probes.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "install/win32/install_recorder.h"

namespace {

const char* ini_text() { return run_strings.ini_entries != nullptr ? run_strings.ini_entries : ""; }

// The common first step: a text without sections is the whole file.
int write_text_as_file() { return write_whole_file(run_settings.ini_file_path, ini_text(), std::strlen(ini_text()), CREATE_ALWAYS); }

// The whole file into a block of the process heap (*data null when the
// file is empty). 0 when memory ran out.
int read_whole_file(HANDLE file, char** data, DWORD* length) {
  *data = nullptr;
  *length = 0;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  // The low half alone does not tell an empty file: size 0 with high 0 is empty and succeeds
  // without a block, while a file of exactly 4 GiB gives size 0 with high 1 and is refused. Larger
  // files are refused too, because the length is kept in a DWORD.
  if (size == INVALID_FILE_SIZE || size == 0) return high == 0;
  if (high != 0) return 0;
  *data = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (*data == nullptr) return 0;
  DWORD got = 0;
  while (*length < size && ReadFile(file, *data + *length, size - *length, &got, nullptr) && got > 0) *length += got;
  return 1;
}

// Callback for walk_ini_profile_writes. Its context argument stays unused, as the target comes
// from run_settings.
void profile_write(const char* section, const char* key, const char* value, void*) {
  WritePrivateProfileStringA(section, key, value, run_settings.ini_file_path);
}

void record_ini_write(const char* section, const char* key, const char*, void*) {
  record_ini_entry(run_settings.ini_file_path, section, key);
}

// A file the step makes is recorded whole; in one that was there, each
// entry the step writes.
void record_ini_changes(const char* path, int view64) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
    record_installed_file(path, 0, view64);
  else if (!ini_text_is_whole_file(ini_text()))
    walk_ini_profile_writes(ini_text(), record_ini_write, nullptr, expand_run_token, nullptr);
}

}  // namespace

int apply_ini_entries_with_profile_api() {
  if (ini_text_is_whole_file(ini_text())) return write_text_as_file();
  return walk_ini_profile_writes(ini_text(), profile_write, nullptr, expand_run_token, nullptr);
}

int apply_ini_entries_by_rewrite() {
  const char* path = run_settings.ini_file_path;
  if (ini_text_is_whole_file(ini_text())) return write_text_as_file();

  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  } else if (!write_whole_file(path, "", 0, CREATE_ALWAYS)) {
    return 0;
  }
  char temp_path[MAX_PATH + 2];
  size_t length = std::strlen(path);
  if (length + 2 > sizeof temp_path) return 0;
  std::memcpy(temp_path, path, length);
  temp_path[length] = '_';
  temp_path[length + 1] = '\0';

  HANDLE ini = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ini == INVALID_HANDLE_VALUE) return 0;
  HANDLE temp = CreateFileA(temp_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (temp == INVALID_HANDLE_VALUE) {
    CloseHandle(ini);
    return 0;
  }
  // Whole lines, however long: the file is read at once and split in memory.
  DWORD old_length = 0;
  char* old_text = nullptr;
  BOOL ok = read_whole_file(ini, &old_text, &old_length);
  CloseHandle(ini);
  ByteBuffer new_text{};
  ok = ok && rewrite_ini_text(old_text != nullptr ? old_text : "", old_length, ini_text(), expand_run_token, nullptr,
                             ansi_lead_byte, &new_text);
  if (old_text != nullptr) HeapFree(GetProcessHeap(), 0, old_text);
  DWORD written = 0;
  if (ok && new_text.size > 0)
    ok = WriteFile(temp, new_text.data, static_cast<DWORD>(new_text.size), &written, nullptr) &&
         written == new_text.size;
  byte_buffer_release(&new_text);
  CloseHandle(temp);
  if (!ok) {
    DeleteFileA(temp_path);
    return 0;
  }
  DeleteFileA(path);
  MoveFileA(temp_path, path);
  return 1;
}

int update_ini_file() {
  if (run_strings.ini_entries == nullptr || run_strings.ini_entries[0] == '\0') return 1;
  char* setting = run_settings.ini_file_path;
  if (setting[0] == '\0') return 1;
  // The settings record keeps the expanded path (260 characters); a longer
  // expansion leaves the step out.
  char path[expand_path_capacity];
  lstrcpynA(path, setting, sizeof path);
  int redirect = 0;
  if (!expand_path_in_place(path, &redirect) || std::strlen(path) >= sizeof run_settings.ini_file_path) return 1;
  lstrcpynA(setting, path, sizeof run_settings.ini_file_path);
  if (redirect) redirection_off();
  char folder[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, setting);
  if (folder[0] != '\0') make_recorded_folder(folder, redirect);
  record_ini_changes(setting, redirect);
  keep_aside_copy(setting, redirect);
  int result = run_settings.ini_merge_mode ? apply_ini_entries_by_rewrite() : apply_ini_entries_with_profile_api();
  if (redirect) redirection_restore();
  return result;
}
