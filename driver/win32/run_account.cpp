// What the run tells its log about itself: the settings that decide it, and
// how it ended (the exit code, decided from the run state).
#include <windows.h>

#include "base/win32/run_log.h"
#include "base/win32/run_outcome.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "driver/exit_code.h"
#include "driver/win32/setup_run.h"
#include "ui/win32/show_message.h"
#include "ui/win32/wizard_look.h"

namespace {

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void log_run_settings() {
  const SettingsRecord& s = run_settings;
  log_line("product %s; os_index=%d admin=%d wow64=%d", text_or_empty(run_strings.product_name), os_index, is_admin,
           is_wow64);
  log_line("silent=%d pages=%d wizard_style=%d component_menu=%d payload_source=%d replace_mode=%d",
           s.silent_install, s.page_count, wizard_look, s.component_menu_mode, s.payload_source, s.replace_mode);
  const RunRequests& requests = run_requests();
  if (requests.quiet || requests.restart_not_allowed || requests.folder_given)
    log_line("quiet=%d no_restart=%d folder=%s force_folder=%d", requests.quiet, requests.restart_not_allowed,
             requests.folder_given ? requests.folder : "", requests.folder_first);
  log_line("working folder %s", working_folder);
}

uint32_t exit_code_of_run() {
  const RunOutcome& outcome = run_outcome();
  RunEnd end = {};
  end.internal_error = last_internal_error_shown() != 0;
  end.component_menu = run_settings.component_menu_mode != 0;
  end.install_done = outcome.install_done;
  end.restart_pending = outcome.restart_pending;
  end.restart_question_left = outcome.restart_question_left;
  end.cancel_requested = cancel_requested;
  end.stopped = outcome.stopped;
  end.restart_started = outcome.restart_started;
  end.quiet = quiet_run();
  return run_exit_code(&end);
}

int end_run(uint32_t code) {
  log_line("exit code %u", code);
  close_run_log();
  return static_cast<int>(code);
}
