// Starting a program: the one way the actions start an outside program and
// wait for it. Win32 side.
#pragma once

// Starts `command` (CreateProcess, handles inherited) with the show command
// and start folder. With wait and batch both set the command runs through a
// temporary batch file in the system temporary folder; with wait set the
// call returns when the process has ended, dispatching window messages
// while the wizard exists. `redirection` switches WOW64 file-system
// redirection off around the start. 1 when the process was created.
int run_program(const char* command, int wait, int batch, int show, const char* start_folder,
                int redirection);
