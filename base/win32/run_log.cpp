#include "base/win32/run_log.h"

#include <windows.h>

#include <cstdarg>

#include "base/log_line.h"
#include "base/path_text.h"

namespace {

// The open log, or INVALID_HANDLE_VALUE; the path of a log that could not
// be made (empty when none failed), kept until it has been reported.
HANDLE log_file = INVALID_HANDLE_VALUE;
char failed_path[path_capacity];
int failed = 0;

}  // namespace

void open_run_log(const char* path, int append) {
  // Shared for reading, so that the log can be watched while the run goes.
  // Opened for appending only, every write goes to the file's end.
  if (path[0] != '\0')
    log_file = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log_file == INVALID_HANDLE_VALUE) {
    lstrcpynA(failed_path, path, sizeof failed_path);
    failed = 1;
  }
}

void log_line(const char* format, ...) {
  if (log_file == INVALID_HANDLE_VALUE) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char line[log_line_capacity];
  const size_t prefix = format_text(line, sizeof line, "%02u:%02u:%02u.%03u ", now.wHour, now.wMinute,
                                    now.wSecond, now.wMilliseconds);
  va_list arguments;
  va_start(arguments, format);
  const size_t length = prefix + format_log_line(line + prefix, sizeof line - prefix, format, arguments);
  va_end(arguments);
  DWORD written = 0;
  WriteFile(log_file, line, static_cast<DWORD>(length), &written, nullptr);
}

void log_step(const char* name, const char* state) {
  log_line("step %s: %s", name, state);
  if (log_file != INVALID_HANDLE_VALUE) FlushFileBuffers(log_file);
}

void report_run_log_failure() {
  if (!failed) return;
  failed = 0;
  char text[path_capacity + 64];
  format_text(text, sizeof text, "The setup log cannot be written:\r\n%s", failed_path);
  MessageBoxA(GetDesktopWindow(), text, "Setup", MB_OK | MB_ICONWARNING);
}

void close_run_log() {
  if (log_file == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(log_file);
  CloseHandle(log_file);
  log_file = INVALID_HANDLE_VALUE;
}
