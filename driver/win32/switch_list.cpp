// The administrator's switches: the requests of the run they make, and the
// list of switches for /? and a wrong switch, printed where a console or a
// redirected output is attached and shown in a message box unless the run
// is quiet (an unattended run must never wait on a box).
#include <windows.h>

#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "base/win32/system_library.h"
#include "driver/command_line.h"
#include "driver/exit_code.h"
#include "driver/win32/setup_run.h"

namespace {

// The standard output the caller handed over, or the console of the parent
// process (AttachConsole, from Windows XP on, looked up at run time).
void print_text(const char* text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool opened = false;
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    using AttachConsoleFn = BOOL(WINAPI*)(DWORD);
    const auto attach = kernel32_function<AttachConsoleFn>("AttachConsole");
    if (attach == nullptr || !attach(ATTACH_PARENT_PROCESS)) return;
    out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                      nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    opened = true;
  }
  DWORD written = 0;
  WriteFile(out, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
  if (opened) CloseHandle(out);
}

}  // namespace

void take_run_requests(const CommandLine& switches) {
  RunRequests requests = {};
  requests.quiet = switches.quiet != 0;
  requests.restart_not_allowed = switches.no_restart != 0;
  requests.folder_given = switches.folder_given != 0;
  requests.folder_first = switches.folder_first != 0;
  lstrcpynA(requests.folder, switches.folder, sizeof requests.folder);
  set_run_requests(requests);
}

uint32_t show_switch_list(const CommandLine& switches) {
  char text[2048];
  if (switches.wrong) {
    // The word is the caller's, put in as text, never as a format.
    lstrcpynA(text, "Unknown switch: ", sizeof text);
    const int used = lstrlenA(text);
    lstrcpynA(text + used, switches.wrong_word, static_cast<int>(sizeof text) - used);
    log_line("wrong switch: %s", switches.wrong_word);
    lstrcatA(text, "\r\n\r\n");
  } else {
    text[0] = '\0';
  }
  if (lstrlenA(text) + lstrlenA(command_line_help()) < static_cast<int>(sizeof text)) lstrcatA(text, command_line_help());
  print_text(text);
  if (!switches.quiet) MessageBoxA(GetDesktopWindow(), text, "Setup", MB_OK | MB_ICONINFORMATION);
  return switches.wrong ? exit_code_invalid_command_line : exit_code_stopped;
}
