#include "driver/win32/previous_install_phase.h"

#include <windows.h>

#include <cstring>

#include "base/setting_values.h"
#include "base/win32/message_pump.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "checks/win32/previous_install.h"
#include "checks/win32/running_program.h"
#include "install/win32/install.h"

namespace {

constexpr DWORD search_wait_slice_ms = 1000;
constexpr size_t stop_text_capacity = 1024;

// Pumps the search dialog's messages until the search signals its end.
// The dialog of the first call keeps the keyboard handling, also when the
// search goes on in a dialog of its own.
void wait_for_search(HWND dialog, HANDLE search_done_event) {
  for (;;) {
    pump_dialog_messages(dialog);
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &search_done_event, search_wait_slice_ms, QS_ALLINPUT,
                                                     MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
    if (result == WAIT_TIMEOUT || result == WAIT_OBJECT_0 + 1) continue;
    if (result == WAIT_FAILED && GetLastError() == WAIT_TIMEOUT) continue;
    return;
  }
}

int stop_condition_met() {
  switch (run_settings.previous_install_cancel_condition) {
    case stop_when_not_found: return !previous_installation_found();
    case stop_when_found: return previous_installation_found();
    case stop_when_program_running: return running_program_id() != 0;
    case stop_when_program_not_running: return running_program_id() == 0;
    default: return 0;
  }
}

// "caption|text" in a plain message box owned by the desktop; a message
// without '|' stops silently. Returns 0 (setup stops).
int stop_setup(const char* message) {
  const char* bar = message != nullptr ? std::strchr(message, '|') : nullptr;
  if (bar == nullptr) return 0;
  char caption[stop_text_capacity];
  const size_t length = static_cast<size_t>(bar - message);
  lstrcpynA(caption, message, static_cast<int>(length + 1 < sizeof caption ? length + 1 : sizeof caption));
  if (quiet_run()) {
    log_line("stop message not shown (quiet): \"%s\" \"%s\"", caption, bar + 1);
    return 0;
  }
  MessageBoxA(GetDesktopWindow(), bar + 1, caption, MB_OK);
  return 0;
}

}  // namespace

int run_previous_install_phase() {
  HANDLE search_done_event = nullptr;
  HWND dialog = start_previous_installation_search(&search_done_event);
  wait_for_search(dialog, search_done_event);
  log_line("previous installation: %s%s", previous_installation_found() ? "found " : "none found",
           previous_installation_found() ? previous_install_folder : "");

  if (run_settings.previous_install_check != 0 && stop_condition_met())
    return stop_setup(run_strings.previous_install_cancel_message);
  if (run_settings.close_running_program != close_program_never && running_program_id() != 0 &&
      !close_running_program_now() && run_settings.stop_if_not_closed != 0)
    return stop_setup(run_strings.running_program_cancel_message);
  delete_previous_install_items();
  return 1;
}

void take_previous_folder() {
  if (run_settings.use_previous_folder == 0 || previous_install_folder[0] == '\0') return;
  const size_t length = std::strlen(previous_install_folder);
  if (path_ends_with_backslash(previous_install_folder, ansi_lead_byte)) previous_install_folder[length - 1] = '\0';
  // The administrator's /FORCEDIR keeps the command line's folder.
  if (run_requests().folder_given && run_requests().folder_first) {
    log_line("previous folder %s: not taken (/FORCEDIR)", previous_install_folder);
    return;
  }
  lstrcpynA(install_folder, previous_install_folder, path_capacity);
  log_line("install folder %s (the previous installation's)", install_folder);
}
