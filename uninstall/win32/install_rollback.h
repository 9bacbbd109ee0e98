// The end of an install's changes: a run that ended cancelled or failed
// after its install loop began is rolled back (this run's record entries
// undone in reverse order, the files kept aside put back, the replacements
// waiting for the restart withdrawn); a run that went on to its end drops
// the files it kept aside. Win32 side; the undo of each entry is the
// uninstaller's (undo_entries.h).
#pragma once

// Undoes what this run changed, and logs each step. The run's entries stay
// (the clean-up frees them).
void roll_back_install();

// The files kept aside are deleted (one in use goes at the next restart).
void drop_kept_aside_files();
