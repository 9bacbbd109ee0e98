// Starting a program: the one way the actions start an outside program and
// wait for it. Win32 side.
#pragma once

#include <windows.h>

// Starts `command` (CreateProcess, handles inherited) with the show command
// and start folder. With wait and batch both set the command runs through a
// temporary batch file in the system temporary folder; with wait set the
// call returns when the process has ended, dispatching window messages
// while the wizard exists. `redirection` switches WOW64 file-system
// redirection off around the start. 1 when the process was created.
int run_program(const char* command, int wait, int batch, int show, const char* start_folder,
                int redirection);

// A new batch file "<prefix>….bat" in this user's temporary folder, open
// for writing: the system picks the unique name and the ".bat" beside it
// is made new, so that nothing already there (a file, or a link someone
// planted) is written through; a taken name makes the system pick
// another. The path goes to `batch_path` (MAX_PATH). INVALID_HANDLE_VALUE
// when none can be made.
HANDLE create_temp_batch_file(const char* prefix, char* batch_path);
