// The command line of the stub: "-s " followed by the path of a
// pending-operations file asks for the continuation run after a restart;
// anything else is a normal run. "-log FILE" before it asks for a run log.
// Portable: no Windows header.
#pragma once

#include <cstddef>

// The arguments of the whole command line `line` (GetCommandLine): what
// follows the program's own name, which ends at the first blank or control
// character outside double quotes, and the blanks after it.
const char* command_arguments(const char* line);

// The text after the first "-s " of the command line (the pending-operations
// file's path, up to the end of the line), or null for a normal run. "-s"
// without a following blank is a normal run.
const char* continuation_path(const char* command_line);

// The run log's option: "-log" as a word of its own (at the start of the
// line or after a blank), followed by blanks and a path, plain up to the
// next blank or in double quotes, and standing before any "-s " (what
// follows "-s " is the pending-operations file's path, whatever it holds;
// a plain path also ends where a "-s " starts, only a quoted one may hold
// that text).
// Returns the rest of the line after the option, in which the continuation
// run's "-s " is looked for, or the whole line without the option (null
// stays null). *found tells whether the option was given; its path goes to
// path[capacity], empty when it is missing or does not fit.
const char* read_log_option(const char* command_line, char* path, size_t capacity, int* found);
