// The drive lists of the Choose Setup Folder page: the drop-down list of
// drives (IDC_DRIVE_CHOICE) and the list of drives with their free space
// (IDC_DRIVE_SPACE_LIST). Which drives each offers is in ui/drive_lists.h.
// Win32 side.
#pragma once

#include <windows.h>

// Refills the page's drop-down list with one entry per qualifying drive
// (the drive's root, or the drive joined with drive_subfolder) and selects
// the first.
void fill_drive_choice(HWND page);

// The columns of the drive space list: the drive, 100 pixels, and its free
// space, the rest of the client area less 120; grid lines and full-row
// selection where the common controls have them (4.70 on).
void prepare_drive_space_list(HWND list);

// Refills the drive space list (preparing its columns the first time):
// each qualifying drive with its small shell icon, "X:" and its free space
// in kilobytes. A drive whose free space cannot be asked is left out.
void fill_drive_space_list(HWND list);
