#include "actions/win32/run_program.h"

#include <windows.h>

#include <cstring>

#include "actions/row_text.h"
#include "checks/win32/system_probes.h"
#include "base/win32/message_pump.h"
#include "base/win32/run_state.h"

namespace {

int write_all(HANDLE file, const char* text, DWORD length) {
  DWORD written = 0;
  return WriteFile(file, text, length, &written, nullptr) && written == length;
}

// A batch file "tty….bat" in the system temporary folder that runs the
// command (or a copy of the command's own batch file) and ends with "cls".
int make_batch_file(const char* command, char* batch_path) {
  char temp[MAX_PATH];
  if (GetTempPathA(sizeof temp, temp) == 0) return 0;
  if (GetTempFileNameA(temp, "tty", 0, batch_path) == 0) return 0;
  DeleteFileA(batch_path);
  char* dot = std::strrchr(batch_path, '.');
  if (dot == nullptr || static_cast<size_t>(dot - batch_path) + 5 > MAX_PATH) return 0;
  lstrcpynA(dot, ".bat", 5);
  HANDLE file = CreateFileA(batch_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  size_t length = std::strlen(command);
  if (length >= 4 && lstrcmpiA(command + length - 4, ".bat") == 0) {
    HANDLE source = CreateFileA(command, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ok = source != INVALID_HANDLE_VALUE;
    char chunk[4096];
    DWORD got = 0;
    while (ok && ReadFile(source, chunk, sizeof chunk, &got, nullptr) && got > 0) ok = write_all(file, chunk, got);
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    ok = ok && write_all(file, "\r\ncls\r\n", 7);
  } else {
    ok = write_all(file, "@echo off\r\n", 11) && write_all(file, command, static_cast<DWORD>(length)) &&
         write_all(file, "\r\ncls\r\n", 7);
  }
  CloseHandle(file);
  if (!ok) DeleteFileA(batch_path);
  return ok;
}

// Waits for the started program to end, in slices of 6 seconds, pumping
// the run's messages between them once the driver has set the owner of the
// run's windows (main_window), with a wizard sheet or without one.
void wait_for_program(HANDLE process) {
  for (;;) {
    if (main_window != nullptr) pump_messages();
    DWORD waited = WaitForSingleObject(process, 6000);
    DWORD code = STILL_ACTIVE;
    if (waited == WAIT_FAILED) break;
    if (waited != WAIT_TIMEOUT && (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE)) break;
  }
}

}  // namespace

int run_program(const char* command, int wait, int batch, int show, const char* start_folder,
                int redirection) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);

  char batch_path[MAX_PATH] = {};
  char line[1024];
  if (wait && batch) {
    if (!make_batch_file(command, batch_path)) return 0;
    lstrcpynA(line, batch_path, sizeof line);
  } else if (!copy_row_field(command, std::strlen(command), line, sizeof line)) {
    return 0;
  }

  if (redirection) redirection_off();
  PROCESS_INFORMATION process = {};
  BOOL created = CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr,
                                start_folder != nullptr && start_folder[0] != '\0' ? start_folder : nullptr,
                                &startup, &process);
  if (redirection) redirection_restore();
  if (!created) {
    if (batch_path[0] != '\0') DeleteFileA(batch_path);
    return 0;
  }
  if (wait) {
    wait_for_program(process.hProcess);
    if (batch_path[0] != '\0') DeleteFileA(batch_path);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
