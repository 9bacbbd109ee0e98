// The search dialog of the previous-installation search: it looks for a
// file of the previous installation in the shell namespace or in a list of
// folders (what it looks for is the run state's file_search), showing what
// it looks at. Win32 side.
#pragma once

#include <windows.h>

// The procedure of the modeless search dialog (the request dialog's
// template). Its creation parameter is the heap copy of the search entry
// that file_search points into; the dialog frees it when its search has
// ended. It runs one search, then destroys itself and either signals
// search_done_event (after a cancel) or goes on with the
// previous-installation search.
INT_PTR CALLBACK search_for_file(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The searches the dialog runs; each shows what it looks at in the
// dialog's field and pumps its messages. On a find they set
// previous_install_folder and previous_install_found; a cancel stops them.
void search_namespace(HWND dialog);
void search_folder_list(HWND dialog);
