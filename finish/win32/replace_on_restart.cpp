#include "finish/win32/replace_on_restart.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "base/byte_buffer.h"
#include "base/text_format.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "base/windows_versions.h"
#include "finish/restart_texts.h"

namespace {

// WININIT.INI larger than this is not a file Windows itself wrote.
constexpr DWORD wininit_size_limit = 1 << 20;

// The staged copy's name: the path with its last character made '_'.
int staged_name(const char* path, char (&out)[MAX_PATH]) {
  const size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof out) return 0;
  std::memcpy(out, path, length + 1);
  out[length - 1] = '_';
  return 1;
}

// Copies `source` over `target` (its attributes cleared first).
int copy_over(const char* source, const char* target) {
  SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
  return CopyFileA(source, target, FALSE) != 0;
}

int replace_with_delayed_moves(const char* destination, const char* new_file) {
  // At the restart the system carries the moves out in order: the old
  // file goes first, then the staged copy takes its name.
  if (!MoveFileExA(destination, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return 0;
  if (new_file == nullptr) return 1;
  char staged[MAX_PATH];
  if (!staged_name(destination, staged) || !copy_over(new_file, staged)) return 0;
  return MoveFileExA(staged, destination, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

// The short (8.3) path that WININIT.INI needs. Where the system gives none
// for the file system, the directory entry's own short name (or its name,
// when that is already short) after the folder.
void short_path_of(const char* path, char (&out)[MAX_PATH]) {
  DWORD length = GetShortPathNameA(path, out, sizeof out);
  if (length > 0 && length < sizeof out) return;
  const DWORD error = GetLastError();
  lstrcpynA(out, path, sizeof out);
  if (error != ERROR_NOT_SUPPORTED) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  char folder[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, path);
  const char* name = found.cAlternateFileName[0] != '\0' ? found.cAlternateFileName : found.cFileName;
  if (std::strlen(folder) + std::strlen(name) < sizeof out) format_text(out, sizeof out, "%s%s", folder, name);
}

// WININIT.INI with `line` at the top of its "[rename]" section, written to
// a new file of the Windows folder that then takes WININIT.INI's place.
int add_wininit_line(const char* line) {
  char windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows - 13) return 0;
  char wininit[MAX_PATH];
  format_text(wininit, sizeof wininit, "%s", windows);
  append_path(wininit, "WININIT.INI");
  char temporary[MAX_PATH];
  if (GetTempFileNameA(windows, "WIN", 0, temporary) == 0) return 0;

  DWORD old_length = 0;
  int exists = 0;
  char* old_text = read_whole_file(wininit, wininit_size_limit, &old_length, &exists);
  ByteBuffer text{};
  int ok = (!exists || old_text != nullptr) && wininit_with_rename_line(old_text, old_length, line, &text);
  std::free(old_text);
  if (ok) ok = write_whole_file(temporary, text.data, text.size, TRUNCATE_EXISTING);
  byte_buffer_release(&text);
  if (ok && exists) ok = DeleteFileA(wininit) != 0;
  if (ok) ok = MoveFileA(temporary, wininit) != 0;
  if (!ok) DeleteFileA(temporary);
  return ok;
}

int replace_through_wininit(const char* destination, const char* new_file) {
  char short_destination[MAX_PATH];
  short_path_of(destination, short_destination);
  char staged[MAX_PATH];
  if (new_file != nullptr) {
    if (!staged_name(short_destination, staged) || !copy_over(new_file, staged)) return 0;
  }
  char line[2 * MAX_PATH + 8];
  const char* written = nullptr;
  if (new_file != nullptr) {
    format_text(line, sizeof line, "%s=%s", short_destination, staged);
    written = line;
  } else if (os_index != windows_unknown) {
    format_text(line, sizeof line, "NUL=%s", short_destination);
    written = line;
  }
  if (!add_wininit_line(written)) return 0;
  return new_file != nullptr || os_index != windows_unknown;
}

}  // namespace

int schedule_pending_replacements() {
  if (pending_replacements == nullptr || pending_replacements[0] == '\0') return 1;
  const size_t length = std::strlen(pending_replacements);
  char* items = static_cast<char*>(std::malloc(length + 1));
  if (items == nullptr) return 0;
  std::memcpy(items, pending_replacements, length + 1);
  char* at = items;
  for (char* end = std::strchr(at, '|'); end != nullptr; end = std::strchr(at, '|')) {
    *end = '\0';
    char* separator = std::strchr(at, ';');
    if (separator == nullptr) break;
    *separator = '\0';
    replace_on_restart(separator + 1, at);
    at = end + 1;
  }
  std::free(items);
  return 0;
}

int replace_on_restart(const char* destination, const char* new_file) {
  SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
  if (os_index >= windows_2000) return replace_with_delayed_moves(destination, new_file);
  return replace_through_wininit(destination, new_file);
}
