// Folder tokens of the run: "<ProgramFiles>", "<Sys64>" and friends turned
// into the folders of this machine and this run (rules in
// folder_token_rules.h). Win32 side.
#pragma once

#include <cstddef>

#include "base/folder_token_rules.h"

// The general expander. Expands only the token at the start of `text`; the
// caller appends the rest of its path. The result lies in a buffer of the
// expander's, overwritten by each call, or is the run state's own
// install_folder, exe_folder or previous_install_folder. `flag` (may be
// null) is set to 1 when the folder is the 64-bit system folder.
const char* expand_folder_token(const char* text, int* flag);

// expand_folder_token in the form the text rules take (an ExpandTokenFn;
// the context is not used).
const char* expand_run_token(const char* text, int* flag, void* context);

// Fill install_folder from the destination setting (no 64-bit mark), and
// backup_folder_path / backup_folder_is_64bit from the backup setting.
void resolve_install_folder(const char* setting);
void resolve_backup_folder(const char* setting);

// Writes `text` into `out` with every token replaced; 1 when the text holds
// "<Fonts>" or "<fonts>".
int expand_tokens_in_text(const char* text, char* out, size_t capacity, int* flag);

// The parsing name of a shell folder (CSIDL value), in the ANSI code page.
// 1, or 0 with `out` (260 bytes) unchanged.
int special_folder_path(int csidl, char* out);

// "ProgramFilesDir" / "CommonFilesDir" of HKLM
// "SOFTWARE\Microsoft\Windows\CurrentVersion", through the 64-bit registry
// view when `view64` is set. 1, or 0 when the value cannot be read.
int program_files_folder(char* out, int view64);
int common_files_folder(char* out, int view64);

// The sources the Win32 side hands to the rules: the system's queries and
// the run state as it is now.
FolderTokenSources run_folder_token_sources();
