// File installation, Win32 side: the install loop over the file list, the
// replacement policy for one file, the shared-library counts, the copies
// from a previous installation and the removal of its listed items. Each
// returns 1 or 0; the run state carries what the later steps need.
#pragma once

#include <windows.h>

#include <cstdint>

// Extracts the payload, then installs every row of the file list, then the
// carry-over list. 1 when every row was handled and no cancel is pending.
int install_files(HWND owner);

// A file row's destination (MAX_PATH `out`) with its folder tokens expanded
// as the install loop expands them; *is_64bit_folder is set to 1 when a
// token names the 64-bit system folder. 0 when the result does not fit.
int expand_file_destination(const char* destination, char* out, int* is_64bit_folder);

// One extracted file and what its row asks for.
struct FileToInstall {
  const char* source;       // the extracted copy
  const char* destination;
  int set_attributes;       // 1: the destination gets `attributes`
  uint32_t attributes;
  int never_overwrite;      // an existing destination is never replaced
  int redirect_off;         // the destination is in the 64-bit system folder
};

// Copies one extracted file to its destination under the replacement rules.
// `yes_to_all` is the loop's answer state (in/out). 1: in place, kept, or
// scheduled for the restart; 0: not installed.
int install_one_file(HWND owner, const FileToInstall& file, int* yes_to_all);
// The backup folder counts as not made yet: the next backup makes it (the
// install loop's start; a folder that an earlier run in this process made
// may be gone).
void forget_backup_folder();

// 1 once a file could not be installed in a silent run (the question's
// default taken, no one answered): the install loop ends as failed.
int file_failure_ends_run();

// One more use of `destination` under HKLM "...\CurrentVersion\SharedDLLs"
// (the 64-bit view with `view64`). Silent.
void add_shared_dll_reference(const char* destination, int view64);

// Copies the carry-over list's files from the previous installation folder
// into the install folder, advancing *progress per row. 0 on a cancel or a
// row of unknown kind.
int copy_from_previous_installation(int32_t* progress);

// Deletes the previous installation's listed files and folders.
int delete_previous_install_items();
// Deletes every file (not folder) matching `pattern`; 0 on a cancel.
int delete_matching_files(const char* pattern);

// Frees the five lists of the run (COM servers, services, .NET assemblies,
// internet shortcuts, pending replacements); the clean-up's step.
void free_install_lists();

// The extraction phase before the rows (by payload_source): fills
// `extraction_folder` (260) and returns 1, or 0 when the install must stop.
int run_extraction_phase(HWND owner, char* extraction_folder);
