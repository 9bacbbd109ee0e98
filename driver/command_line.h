// The command line of the stub: "-s " followed by the path of a
// pending-operations file asks for the continuation run after a restart;
// anything else is a normal run, with the switches of an unattended
// install (quiet, folder, no restart, log) that administrators give.
// Portable: no Windows header.
#pragma once

#include <cstddef>

#include "base/path_text.h"

// The arguments of the whole command line `line` (GetCommandLine): what
// follows the program's own name, which ends at the first blank or control
// character outside double quotes, and the blanks after it.
const char* command_arguments(const char* line);

// The text after the first "-s " of the command line (the pending-operations
// file's path, up to the end of the line), or null for a normal run. "-s"
// without a following blank is a normal run.
const char* continuation_path(const char* command_line);

// What the switches of a command line ask for.
struct CommandLine {
  // The continuation run's pending-operations path (in the line), or null.
  const char* continuation;
  int quiet;          // no window, no message box: every page and question takes its default
  int no_restart;     // never restart Windows: a run that needs a restart ends with 3010
  int folder_given;   // `folder` holds the install folder of /D= or /DIR=
  int folder_first;   // that folder beats a previous installation's folder
  int log_given;      // `log_path` holds the run log's path (empty: missing or too long)
  int help;           // /? and the like: the list of switches, and nothing else
  int wrong;          // a word that is no switch: `wrong_word` holds it (cut to fit)
  char folder[path_capacity];
  char log_path[path_capacity];
  char wrong_word[64];
};

// Reads the arguments `arguments` (command_arguments' result; null counts
// as empty). Words are separated by blanks; the switches start with '/'
// and are matched without regard to case, and so is "-log FILE". A value
// (a folder, a log path) is plain up to the next blank or in double
// quotes; "/D=" takes the rest of the line as it stands. The continuation
// run's "-s " counts wherever it stands outside such a value: everything
// after it is the pending-operations path and no switch is read there.
// Never writes past the buffers of `out`.
void read_command_line(const char* arguments, CommandLine* out);

// The list of switches, as /? shows it: lines ended by "\r\n".
const char* command_line_help();
