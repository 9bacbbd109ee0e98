// Path helpers of the Win32 side: the text rules of path_text.h in the
// ANSI code page of the system, and the folder operations.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/path_text.h"

// The ANSI code page's lead-byte test (IsDBCSLeadByte).
int ansi_lead_byte(unsigned char c);

// append_path and split_path in the ANSI code page.
size_t append_path(char* path, size_t capacity, const char* part);
template <size_t N>
size_t append_path(char (&path)[N], const char* part) {
  return append_path(path, N, part);
}
void split_path(char* folder, size_t folder_capacity, char* name, size_t name_capacity,
                const char* path);

// Creates the folder and its missing parents. A folder that exists, or
// whose creation is refused with access denied, counts as created. 1 or 0.
int make_folder_path(const char* path);

// Opens `path` for writing as an empty file: made with CREATE_NEW when it
// is missing, else truncated with CREATE_ALWAYS (its attributes reset to
// normal first when `reset_attributes` is set). Making new files where
// possible matters under Wine: Linux file systems with delayed allocation
// write a file that was truncated at creation out to disk as soon as it is
// closed, so truncating every new file turns an install into disk-bound
// work; a file made new stays in the page cache. INVALID_HANDLE_VALUE on
// failure; `made_new` (may be null) tells which way it went.
HANDLE create_empty_file(const char* path, DWORD access, DWORD share, DWORD flags, int reset_attributes,
                         int* made_new);

// Deletes the folder with everything in it; errors are ignored. Links
// (reparse points) inside it are removed, never followed. Returns 1.
int delete_folder_tree(const char* folder);

// Deletes the folder through the shell's file operation, silently, into the
// recycle bin when `allow_undo` is set; then tells the shell that the parent
// folder changed. 1 or 0. Without undo the tree is first removed here (the
// shell's operation adds nothing then, and under Wine it takes several
// times longer); the shell's operation takes whatever is left.
int shell_delete_folder(const char* folder, int allow_undo, HWND owner);

// The whole of the file at `path` in heap memory (free with std::free),
// followed by a NUL that `length` does not count. Null when the file is
// missing (*exists 0; `exists` may be null), cannot be read, or is larger
// than `limit` bytes.
char* read_whole_file(const char* path, DWORD limit, DWORD* length, int* exists);

// `length` bytes of `data` as the whole of the file at `path`, opened with
// `creation`: CREATE_ALWAYS makes it anew, TRUNCATE_EXISTING reopens a name
// the system has just made. 1 when every byte was written.
int write_whole_file(const char* path, const void* data, size_t length, DWORD creation);
