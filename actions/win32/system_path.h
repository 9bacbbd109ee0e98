// The machine search path: adds the package's folders (path_folders) to
// the "Path" value of HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Session Manager\Environment", and the
// in-place token expansion shared with the INI step and the folder dialogs.
// Win32 side; the text rules are in path_rules.h.
#pragma once

// Adds the folders of path_folders before or after the old value
// (path_insert_mode), writes the value only when a folder was added, and
// then tells running programs that the environment changed.
void update_system_path();

// A copy of the current "Path" value (any type; free it with std::free),
// or null when the key cannot be opened or the value is missing. A
// non-zero `view64` reads the 64-bit view.
char* read_system_path(int view64);

// Expands the folder token of `text` (a buffer of at least 512 bytes) in
// place; `redirect` (may be null) is set to 1 when the folder needs
// file-system redirection off. 1, or 0 with the text unchanged when the
// result would not fit.
int expand_path_in_place(char* text, int* redirect);
