// Stand-ins until the folder dialogs and drive lists exist: no folder is
// picked and the drive lists stay empty.
#include "wizard/win32/page_peers.h"

int pick_page_folder(HWND, const char*, char*) { return 0; }
void fill_page_drive_choice(HWND) {}
void fill_page_drive_space_list(HWND) {}
