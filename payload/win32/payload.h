// The payload of a setup package on the Win32 side: the numbered payload
// piece resources joined into one cabinet file, the extraction phase that unpacks
// every payload cabinet into the "~pd30" folder of the working folder (with
// progress, volume prompts and error messages), the .NET helper resource,
// and uncompressed payloads copied from removable volumes. Reads the run
// state (base/win32/run_state.h).
#pragma once

#include <windows.h>

#include <cstdint>

// The subfolder of the working folder that receives the extracted files.
constexpr const char payload_extract_subfolder[] = "~pd30";

// Writes the payload pieces 1, 2, ... (payload_piece_prefix and the number)
// in order into `target` (creating its folder). 1 or 0; without piece 1 the
// target is removed again.
int join_payload_cabinet(const char* target);

// The driver's payload join step, done only for a package that installs
// (not the component menu) with its payload in its own resources
// (payload_in_resources) and a cabinet name: applies extract_folder to
// working_folder, joins the pieces into working_folder + the first cabinet
// name. Returns 0 when done or not needed, else the internal error the
// driver reports through message_internal_error: payload_join_error or
// payload_joined_file_missing.
uint32_t join_payload_step();

// Where the install loop wants an entry written instead of the extraction
// folder: straight to its destination, made new there, so that its bytes
// are written once. `open` is asked at each entry's start (its name as the
// cabinet gives it) for a new file open for reading and writing, or
// INVALID_HANDLE_VALUE for the extraction folder; `close` is told, after the
// file's handle is closed, whether it is complete (1), or was given up (0:
// the entry went on into the extraction folder, because a write to the
// destination failed). A file still open when the phase fails is the
// caller's to remove.
struct EntryDestinations {
  void* context;
  HANDLE (*open)(void* context, const char* name, char* path);  // path: MAX_PATH, filled on success
  void (*close)(void* context, int complete);
};

// Extraction phases; the install loop calls one of them after creating
// working_folder + "~pd30". `root` is where the cabinet files are looked
// for; `destinations` may be null. 1 when every cabinet was extracted.
int extract_payload(const char* root, HWND owner, const EntryDestinations* destinations = nullptr);
int extract_payload_from_volumes(const char* root, HWND owner, const EntryDestinations* destinations = nullptr);

// Unpacks one payload cabinet into the extraction folder; messages are owned
// by `owner`. 1 or 0 (a failure has been reported to the user).
int extract_one_cabinet(const char* cabinet_path, HWND owner);

// Writes gac_helper_resource to a temporary file and unpacks it into the system
// temporary folder; `program` (260 characters) receives the unpacked
// program's path. 1 or 0.
int extract_gac_helper(char* program);

// Copies the uncompressed payload (payload_uncompressed) volume by volume from
// the executable's removable drive into working_folder. 1: copied, or the
// executable is not on a removable drive; 0: the installation must stop.
int copy_payload_volumes(HWND owner);

// Deletes the working folder's copies of the file list's sources, then the
// working folder itself, where the package asks for it (see the code).
// Returns 1.
int discard_working_files();

// 1 when a payload copy at `path` in the working folder may be deleted: the
// package chose the working folder itself (delete_payload_after_use with
// payload_uncompressed, or an extract_folder), and `path` is neither on
// removable media nor on a CD-ROM (the package's own medium).
int working_file_may_be_deleted(const char* path);
