// Files replaced while Windows restarts: the pending replacements handed
// to the system, through delayed moves from Windows 2000 on and through
// WININIT.INI's "[rename]" section before. Win32 side.
#pragma once

// Every "new;destination|" item of pending_replacements through
// replace_on_restart; an item without ';' ends the walk. 1 when the list
// is empty, else 0 (callers go on either way).
int schedule_pending_replacements();

// Replaces `destination` at the next restart with a copy of `new_file`
// (staged beside it, its last character made '_'), or only deletes it when
// `new_file` is null. 1 when it was scheduled.
int replace_on_restart(const char* destination, const char* new_file);
