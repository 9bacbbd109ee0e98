#include "base/win32/run_outcome.h"

#include "base/win32/run_state.h"

namespace {

RunOutcome outcome = {};

bool files_wait() { return pending_replacements != nullptr && pending_replacements[0] != '\0'; }

}  // namespace

const RunOutcome& run_outcome() { return outcome; }

void note_run_stopped() { outcome.stopped = true; }

void note_restart_started() { outcome.restart_started = true; }

void note_install_done() { outcome.install_done = true; }

void note_restart_question_left() {
  outcome.install_done = false;
  outcome.restart_question_left = true;
}

void note_restart_accepted(bool now) {
  outcome.restart_pending = true;
  outcome.restart_now = now;
}

void note_wizard_left_after_install() {
  if (outcome.install_done || !post_install_done) return;
  if (files_wait()) {
    note_restart_question_left();
  } else if (!cancel_requested) {
    note_install_done();
  }
}

void note_files_wait_for_restart() {
  if (files_wait()) outcome.files_wait_for_restart = true;
}
