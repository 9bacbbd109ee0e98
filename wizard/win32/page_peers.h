// What the pages ask of the folder dialogs and the drive lists, the
// component programs and the documents. Win32 side.
#pragma once

#include <windows.h>

// The folder picker owned by `owner` with `title`; a chosen folder is
// written to `folder` (260 characters). 1 when one was chosen.
int pick_page_folder(HWND owner, const char* title, char* folder);
// Fills the folder page's drop-down list with the drives to choose from.
void fill_page_drive_choice(HWND combo);
// Sets up and fills the folder page's drive list with the drives' space.
void fill_page_drive_space_list(HWND list);
