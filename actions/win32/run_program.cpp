/*
 * Starts outside programs, directly or through a temporary batch file, and can wait for them to
 * end. run_program prepares the command line, starts the process and, when waiting, keeps window
 * messages moving until it ends; then it deletes the batch file. create_temp_batch_file is also
 * open to other callers, who then own the returned handle and the file.
 */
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

}  // namespace

HANDLE create_temp_batch_file(const char* prefix, char* batch_path) {
  char temp[MAX_PATH];
  if (GetTempPathA(sizeof temp, temp) == 0) return INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (GetTempFileNameA(temp, prefix, 0, batch_path) == 0) return INVALID_HANDLE_VALUE;
    char* dot = std::strrchr(batch_path, '.');
    // The extension needs 5 bytes with its NUL, so the dot may stand at offset 255 at most in a
    // 260-byte path.
    if (dot == nullptr || static_cast<size_t>(dot - batch_path) + 5 > MAX_PATH) {
      DeleteFileA(batch_path);
      return INVALID_HANDLE_VALUE;
    }
    char reserved[MAX_PATH];
    // GetTempFileNameA has already created this file. It is kept until the .bat file has been
    // tried, so that the name stays taken, and is then deleted.
    lstrcpynA(reserved, batch_path, sizeof reserved);
    lstrcpynA(dot, ".bat", 5);
    HANDLE file = CreateFileA(batch_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before DeleteFileA, which can change the last error.
    const DWORD error = GetLastError();
    DeleteFileA(reserved);
    if (file != INVALID_HANDLE_VALUE) return file;
    // Only a taken name is worth another try; other errors would most likely come back, so the
    // loop ends.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  batch_path[0] = '\0';
  return INVALID_HANDLE_VALUE;
}

namespace {

// A batch file that runs the command (or a copy of the command's own batch
// file) and ends with "cls".
int make_batch_file(const char* command, char* batch_path) {
  HANDLE file = create_temp_batch_file("tty", batch_path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  size_t length = std::strlen(command);
  // Only a command that is nothing but a path ending in ".bat" is copied. With arguments, as in
  // "a.bat /x", it ends differently and becomes a line of the new batch file instead.
  if (length >= 4 && lstrcmpiA(command + length - 4, ".bat") == 0) {
    HANDLE source = CreateFileA(command, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ok = source != INVALID_HANDLE_VALUE;
    char chunk[4096];
    DWORD got = 0;
    while (ok && ReadFile(source, chunk, sizeof chunk, &got, nullptr) && got > 0) ok = write_all(file, chunk, got);
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    ok = ok && write_all(file, "\r\ncls\r\n", 7);
  } else {
    // The lengths leave out the NUL: "@echo off" plus CR LF is 11 bytes, and "cls" between two CR
    // LF pairs is 7.
    ok = write_all(file, "@echo off\r\n", 11) && write_all(file, command, static_cast<DWORD>(length)) &&
         write_all(file, "\r\ncls\r\n", 7);
  }
  CloseHandle(file);
  if (!ok) DeleteFileA(batch_path);
  return ok;
}

// Waits for the started program to end. Once the driver has set the
// owner of the run's windows (main_window), window messages are handled as
// they arrive, so the windows stay responsive while the program runs.
void wait_for_program(HANDLE process) {
  for (;;) {
    DWORD waited = main_window != nullptr
                       ? MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT)
                       : WaitForSingleObject(process, INFINITE);
    // With one handle, WAIT_OBJECT_0 is the process and the next value means that messages are
    // waiting. They are handled and the wait starts again.
    if (waited == WAIT_OBJECT_0 + 1) {
      pump_messages();
      continue;
    }
    // Signalled (the process has ended, whatever its exit code), or a wait
    // that cannot be made.
    return;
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
  // The batch file has to be deleted after the program ends, so batch has no effect without wait.
  if (wait && batch) {
    if (!make_batch_file(command, batch_path)) return 0;
    lstrcpynA(line, batch_path, sizeof line);
  } else if (!copy_row_field(command, std::strlen(command), line, sizeof line)) {
    return 0;
  }

  if (redirection) redirection_off();
  PROCESS_INFORMATION process = {};
  // With no separate program name, Windows takes it from the start of the line, so a path with
  // spaces needs quotes in the command.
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
  // Closing the handles does not end the program; without wait it simply runs on.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
