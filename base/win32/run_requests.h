// What the administrator's switches ask of the run: set once by the entry
// point from the command line (driver/command_line.h), before anything is
// shown; read by every module that would show a window or restart Windows.
// Win32 side.
#pragma once

#include "base/path_text.h"

struct RunRequests {
  bool quiet;                // no window and no message box: every page and question takes its default
  bool restart_not_allowed;  // never restart Windows (/NORESTART)
  bool folder_given;         // `folder` is the install folder of /D= or /DIR=
  bool folder_first;         // ... and beats a previous installation's folder (/FORCEDIR)
  char folder[path_capacity];
};

// The requests of this run (all false for a double-click).
const RunRequests& run_requests();

// Set by the entry point, once.
void set_run_requests(const RunRequests& requests);

// The run shows nothing: quiet.
bool quiet_run();

// No question is asked: the package's silent_install, or a quiet run.
bool asks_no_questions();
