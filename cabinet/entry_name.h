// Checks on a file name taken from a cabinet entry, which is outside input.
// Whatever writes files from the reader's notifications uses it so that a
// hostile name cannot reach outside the target folder. Portable code.
#pragma once

// 1 when the name is a plain relative path: not empty, not absolute (no
// leading '\' or '/'), no drive or stream name (no ':' anywhere), and no
// component that is ".." (or dots and spaces only, which Windows reads as
// "..").  Both '\' and '/' count as separators. Else 0.
int is_safe_entry_name(const char* name);
