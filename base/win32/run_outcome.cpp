#include "base/win32/run_outcome.h"

namespace {

RunOutcome outcome = {};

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

void note_wizard_left_after_install(bool actions_ran, bool files_wait, bool cancelled) {
  if (outcome.install_done || !actions_ran) return;
  if (files_wait) {
    note_restart_question_left();
  } else if (!cancelled) {
    note_install_done();
  }
}

void note_install_failed() { outcome.install_done = false; }
