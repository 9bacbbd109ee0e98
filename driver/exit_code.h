// The exit code of a run, decided in one place from what the run reached.
// The values follow the codes Windows installers document (the Windows
// error numbers for a cancel by the user, a fatal failure, an incomplete
// installation and a restart still required); 1 and 0 are the stub's own:
// 1 a completed run, 0 a run that stopped before it began or ended at once.
// Portable: no Windows header.
#pragma once

#include <cstdint>

// The codes; docs/exit-codes.md lists them for package authors.
enum ExitCode : uint32_t {
  // Setup data not loaded, a 64-bit package refused, a stop of the
  // pre-install checks, or the run ended at once after a restart was started.
  exit_code_stopped = 0,
  // Files installed and the actions ran; a component menu's end; the
  // continuation run's replay.
  exit_code_completed = 1,
  exit_code_cancelled = 1602,  // the user cancelled
  // An internal error, the install loop failed, or the continuation run
  // could not read its file.
  exit_code_failed = 1603,
  // The user left at the restart question: the files in use stay as they were.
  exit_code_restart_refused = 1604,
  // Completed; files or actions wait for the restart, which was not started.
  exit_code_restart_required = 3010,
  // The command line holds a word that is no switch (the list was shown).
  exit_code_invalid_command_line = 1639,
};

// What the run reached at its end (filled by the driver from the run's
// outcome record and the run state).
struct RunEnd {
  int internal_error;          // an internal error (message 16) was shown
  int component_menu;          // the package is a component menu, which installs nothing
  int install_done;            // files installed and the actions ran
  int restart_pending;         // a restart is required: accepted, or files wait for it
  int restart_question_left;   // the actions ran, files wait for a restart, and the install is not complete
  int cancel_requested;        // the user asked to stop
  int stopped;                 // the run stopped before it began
  int restart_started;         // a restart of Windows was started: the run ends at once
  int quiet;                   // the quiet switch: the code is quiet_exit_code's
};

// The code of a run.
uint32_t run_exit_code(const RunEnd* end);

// The continuation run's code: 1 when its replay read the pending-operations
// file, else exit_code_failed.
uint32_t continuation_exit_code(int replayed);

// A quiet run ends with the codes deployment tools read from the platform's
// installer service: `code` (the stub's own, above) as such a tool takes
// it. A completed run is 0; a stop before the install is a failure; a run
// that started the restart is 1641 (ERROR_SUCCESS_REBOOT_INITIATED).
constexpr uint32_t installer_code_completed = 0;
constexpr uint32_t installer_code_restart_started = 1641;
uint32_t quiet_exit_code(uint32_t code, int restart_started);
