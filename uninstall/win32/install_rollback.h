// The end of an install's changes: a run that ended cancelled or failed
// after its install loop began is rolled back (this run's record entries
// undone in reverse order, the files kept aside put back, the replacements
// waiting for the restart withdrawn); a run that went on to its end drops
// the files it kept aside. Win32 side; the undo of each entry is the
// uninstaller's (undo_entries.h).
#pragma once

#include <windows.h>

// Undoes what this run changed, once, and logs each step; on the Setup
// Progress page the status line says so and the bar runs back. The number
// of entries that could not be undone, or -1 when there was nothing to
// undo. The run's entries stay (the clean-up frees them).
int roll_back_install();

// After the rollback of a run that asks questions: the message that the
// computer is as it was (or that some changes stayed, named in the log),
// once; `not_undone` as roll_back_install gave it.
void show_rollback_message(HWND owner, int not_undone);

// The files kept aside are deleted (one in use goes at the next restart).
void drop_kept_aside_files();
