#include "driver/exit_code.h"

namespace {

uint32_t stub_exit_code(const RunEnd* end) {
  if (end->stopped || end->restart_started) return exit_code_stopped;
  if (end->internal_error) return exit_code_failed;
  if (end->install_done) return end->restart_pending ? exit_code_restart_required : exit_code_completed;
  // The restart question's way out takes install_done back, so it is
  // told apart before a cancel that may come with it.
  if (end->restart_question_left) return exit_code_restart_refused;
  if (end->cancel_requested) return exit_code_cancelled;
  return end->component_menu ? exit_code_completed : exit_code_failed;
}

}  // namespace

uint32_t run_exit_code(const RunEnd* end) {
  const uint32_t code = stub_exit_code(end);
  return end->quiet ? quiet_exit_code(code, end->restart_started) : code;
}

uint32_t continuation_exit_code(int replayed) { return replayed ? exit_code_completed : exit_code_failed; }

uint32_t quiet_exit_code(uint32_t code, int restart_started) {
  if (restart_started) return installer_code_restart_started;
  switch (code) {
    case exit_code_completed: return installer_code_completed;
    case exit_code_stopped: return exit_code_failed;
    // Only a question ends a run there, and a quiet run asks none; the
    // files in use stay as they were: the install did not complete.
    case exit_code_restart_refused: return exit_code_failed;
    default: return code;
  }
}
