// The product's program among the running processes: finding it (its
// process id and top-level windows are kept until the next search) and
// ending it, politely by closing its windows or by force. Win32 side.
#pragma once

#include <windows.h>

#include <cstdint>

// The first running process whose executable's file name (after its last
// '\' or ':') is `file_name`, case ignored; its full path goes into `path`
// (260 bytes). Keeps the process id and collects the process's top-level
// windows. Returns the process id, or 0.
DWORD find_running_program(const char* file_name, char* path);

// What the last find_running_program found: the process id (0: none) and
// the number of its top-level windows collected.
DWORD running_program_id();
uint32_t running_program_window_count();

// Ends the program found last: with close_running_program 1 its windows are
// closed first, one after the other, each given up to 30 seconds to go
// (the program's end is waited for in the same time after its last
// window); what is still running afterwards is ended by force. 1 when the
// program has ended, else 0.
int close_running_program_now();

// Ends the process by force: a thread in it calls ExitProcess, and where
// no thread can be started there (a 64-bit process seen from a 32-bit
// one) or it does not end the process, the process is terminated. 1 when
// it has ended.
int terminate_process(DWORD process_id);

// 1 when `handle` is signalled (or the wait fails) within 5.5 seconds,
// 0 on time-out. Setup's windows keep being served meanwhile.
int wait_for_exit(HANDLE handle);

// Enables or disables privilege `name` in the access token. 1 or 0.
int set_privilege(HANDLE token, const char* name, int enable);
