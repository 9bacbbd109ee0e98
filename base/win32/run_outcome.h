// What the run reached on its way to its end: one record, filled through the
// calls below by the steps that reach each point, and read by the driver,
// which decides from it how the run ends (the restart, and the exit code of
// driver/exit_code.h). A new way for a run to end is a field here, the call
// that sets it, and its line in run_exit_code. Win32 side.
#pragma once

// Writers: the driver's install without wizard and the wizard's Finish
// (note_install_done, note_restart_accepted), the restart question of the
// finish step (note_restart_accepted, note_restart_question_left), the
// driver after the wizard (note_wizard_left_after_install,
// note_install_failed) and at its stops and restart
// (note_run_stopped, note_restart_started). Readers: the driver's end of
// the run and its exit code; the finish step (restart_pending,
// restart_now); the background window's close request (install_done) and
// the wizard's cancel (restart_pending).
struct RunOutcome {
  // The run stopped before it began (the setup data, a 64-bit package, the
  // previous installation's stop conditions).
  bool stopped;
  // Files were installed and the actions ran, so the finish step may follow.
  bool install_done;
  // The actions ran, files wait for a restart, and the install is not
  // complete: the user left at the restart question (install_done taken
  // back) or closed the wizard without accepting the restart.
  bool restart_question_left;
  // A restart is required and accepted (or automatic in a silent install),
  // or an offered restart was accepted: the finish step
  // prepares the continuation run when files wait; the exit code says
  // 3010 unless the restart was started.
  bool restart_pending;
  // The accepted restart is to be started now (the restart question's
  // choice, or a silent install).
  bool restart_now;
  // A restart of Windows was started: the run ends at once.
  bool restart_started;
};

// The record as the run has filled it so far.
const RunOutcome& run_outcome();

// The run stops before it began.
void note_run_stopped();
// A restart of Windows was started.
void note_restart_started();
// Files installed and the actions ran.
void note_install_done();
// The user left at the restart question: the install is not complete.
void note_restart_question_left();
// A restart was accepted; `now`: "restart now" chosen (or no one to ask).
void note_restart_accepted(bool now);
// After the wizard, when its sheet closed without Finish: once the actions
// ran, the install counts as done when no file waits for a restart and no
// cancel came, and as left at the restart question when files wait.
void note_wizard_left_after_install(bool actions_ran, bool files_wait, bool cancelled);
// The install after the wizard's Finish (no Setup Progress page) failed or
// was cancelled: the install is not done.
void note_install_failed();
