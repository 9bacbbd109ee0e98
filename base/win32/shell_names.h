// The parsing names of shell items (a file system path where the item has
// one), in the ANSI code page. Win32 side.
#pragma once

#include <windows.h>
#include <shlobj.h>

// The SHGDN_FORPARSING name of `item` (relative to `folder`) into `out`
// (260 bytes). 1, or 0 with `out` unchanged.
int parsing_name(IShellFolder* folder, LPCITEMIDLIST item, char* out);

// Frees memory the shell handed out (item lists, names) with the shell's
// own allocator, as the systems before Windows 2000 need.
void free_shell_memory(void* block);
