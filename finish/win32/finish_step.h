// The end of an installation and what crosses a restart of Windows: the
// finish step's launches, or the pending-operations file, the executable
// copy and the RunOnce value that start the continuation run; the restart
// question and the restart; the continuation run's replay and the removal
// of its executable copy. Win32 side; the file format is in
// pending_operations.h.
#pragma once

#include <windows.h>

#include "base/path_text.h"
#include "finish/continuation_rules.h"

// The RunOnce key of the continuation runs, and the one value name that
// older packages shared (each waiting run now has its own value,
// run_once_value_name): a run's start deletes that one only.
inline constexpr char run_once_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr char run_once_value[] = "Pendrel";

// After a completed installation (`module`: the setup executable's own).
// Runs the post-install actions when they have not run. With the run's
// outcome at restart_pending: writes the pending-operations file, copies
// the executable to the temporary folder and writes the RunOnce value that
// starts the copy with "-s" and the file; then restarts Windows when the
// outcome says restart_now. Otherwise: the fonts notice, the finish document, the
// chosen components, the embedded programs and the finish program, and the
// working folder's removal. 0 when Windows is being restarted, else 1.
int finish_installation(HINSTANCE module);

// Whether the finish step starts the finish program: when the package says
// so (run_finish_program) and the Setup Complete page's launch box was not
// unticked, unless the driver skipped it, as the run without wizard does
// (no Setup Complete page offered it). The pending-operations
// file keeps the same choice for the continuation run.
void skip_finish_program();
bool starts_finish_program();

// The restart question for pending replacements: message 15 until it is
// accepted (noted in the run's outcome with the "restart now" choice: 1),
// or the user confirms leaving with message 0 (the working files are
// discarded and the outcome notes the question left: 0). The caller then
// skips the finish step.
int ask_restart_request(HWND owner);

// The package's offer of a restart at the end (offer_restart) when none is
// required: message 15, its answer kept in the user's answers
// (restart_offer). What follows from it is the caller's.
void ask_restart_offer(HWND owner);

// Asks Windows to restart (the shutdown privilege enabled first from
// Windows 2000 on).
void restart_windows();

// Schedules the pending replacements and writes the pending-operations file
// (a new file "sfx…" of the temporary folder, its path in `path`). 1, or 0
// when it cannot be made.
int write_pending_operations(char (&path)[path_capacity]);

// The continuation run: reads the file back into the run state (settings,
// string table, registry block, the lists), registers the fonts, COM
// servers, services, registry list and .NET assemblies that waited, and
// makes the deferred launches. 1, or 0 when the file cannot be read, is
// malformed, or a pending-replacement item lacks its ';'.
int replay_pending_operations(const char* path);

// The continuation run's handling of `path` (continuation_rules.h): replays
// it only when it is the finish step's whole file handed to the finish
// step's copy (*replayed then gets replay_pending_operations' result, else
// 0), and logs why anything else is refused. The caller deletes the file
// and starts the self-delete unless the action is continuation_leave.
ContinuationAction replay_continuation_file(const char* path, int* replayed);

// Starts a hidden, idle batch file that deletes the running executable once
// it has ended, and then itself.
void delete_self();
