// The package's INI entries (ini_entries) written into one INI file
// (ini_file_path): through the profile-string functions, or by rewriting
// the file line by line so that its layout, comments and order are kept
// (ini_merge_mode). Win32 side; the text rules are in ini_rules.h.
#pragma once

// The whole INI step of the post-install sequence: nothing when the INI
// text or the path is empty; otherwise expands the path's folder token in
// place in run_settings, creates its folder and applies the entries in the
// package's mode. The result of the mode's function, or 1 when skipped.
int update_ini_file();

// 1, or 0 when a text without sections cannot be written as the file.
int apply_ini_entries_with_profile_api();

// 1, or 0 when the INI file or its temporary file (path + "_") cannot be
// created or opened; the INI file then stays as it was.
int apply_ini_entries_by_rewrite();
