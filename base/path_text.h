// Path text rules shared by every module: joining, splitting and walking
// 8-bit paths in the ANSI code page. Portable: where a rule must skip the
// trail byte of a double-byte character, the caller passes the code page's
// lead-byte test (the Win32 side passes IsDBCSLeadByte, see path_helpers.h).
#pragma once

#include <cstddef>

// Folder and path buffers of the stub hold this many characters.
constexpr size_t path_capacity = 260;

// The code page's lead-byte test: 1 when `c` starts a double-byte character.
using LeadByteTest = int (*)(unsigned char c);

// For single-byte code pages (and tests): no byte is a lead byte.
int no_lead_bytes(unsigned char c);

// 1 when the last whole character of `text` is a '\' (not a trail byte).
int path_ends_with_backslash(const char* text, LeadByteTest is_lead);

// Appends '\' unless `path` is empty or ends with '\' or '/' (a trail
// byte is not a '\'), then `part` without one leading '\'. The result is followed by a second NUL (the
// shell's file operation wants double-NUL lists), so at most capacity - 2
// characters are kept; a longer result is cut. Returns the new length.
size_t append_path(char* path, size_t capacity, const char* part, LeadByteTest is_lead);

// Splits `path` after its last '\' or ':' (a trail byte is never taken for
// one): `folder` gets everything up to and including it, `name` what
// follows. Without either character the folder is empty and the name is the
// whole path. Either output may be null; each is cut to its capacity.
void split_path(char* folder, size_t folder_capacity, char* name, size_t name_capacity,
                const char* path, LeadByteTest is_lead);

// The walk of make_folder_path: calls `create` for every folder along
// `path` that must exist, parents first, and stops with 0 when one returns
// 0. Paths shorter than 4 characters (drive roots) create nothing; the
// server and share of a UNC path and "." components are never created.
// A path too long for a path buffer (with its added '\') fails with 0.
using CreateFolderFn = int (*)(const char* folder, void* context);
int walk_folder_path(const char* path, LeadByteTest is_lead, CreateFolderFn create, void* context);
