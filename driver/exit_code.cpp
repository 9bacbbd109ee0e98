#include "driver/exit_code.h"

uint32_t run_exit_code(const RunEnd* end) {
  if (end->stopped || end->restart_started) return exit_code_stopped;
  if (end->internal_error) return exit_code_failed;
  if (end->install_done) return end->restart_pending ? exit_code_restart_required : exit_code_completed;
  // The restart question's way out takes install_done back, so it is
  // told apart before a cancel that may come with it.
  if (end->restart_question_left) return exit_code_restart_refused;
  if (end->cancel_requested) return exit_code_cancelled;
  return end->component_menu ? exit_code_completed : exit_code_failed;
}

uint32_t continuation_exit_code(int replayed) { return replayed ? exit_code_completed : exit_code_failed; }

