// The system's folder picker, for the folder pages and the locate-folder
// dialog. Win32 side.
#pragma once

#include <windows.h>

// Shows the picker rooted at the desktop, offering file-system folders
// only, with `title` above the tree. Returns the chosen folder's path (valid
// until the next pick), or null when the user cancels or the choice has no
// file-system path.
const char* pick_folder(HWND owner, const char* title);
