// The search dialog of the previous-installation search: it looks for a
// file of the previous installation in the shell namespace or in a list of
// folders (what it looks for is filled in by the previous-installation
// search through new_file_search), showing what it looks at. Win32 side.
#pragma once

#include <windows.h>

#include <cstdint>

// What the search dialog looks for. The texts point into the entry copy the
// dialog owns (and frees when its search has ended).
struct FileSearchParameters {
  const char* file_name;
  int32_t mode;         // namespace search: 0 drives, 1 network, 2 both
  int32_t depth_limit;  // namespace search
  const char* folder_list;  // folder-list search: ","-separated, "<Path>" allowed
  int32_t recurse;          // folder-list search: subfolders too
  const char* title;
  const char* text;
};

// What the dialog created next looks for: emptied by new_file_search,
// whose answer the previous-installation search fills right before it
// creates the dialog; read by the dialog and its searches
// (file_search_parameters).
FileSearchParameters& new_file_search();
const FileSearchParameters& file_search_parameters();

// The procedure of the modeless search dialog (the request dialog's
// template). Its creation parameter is the heap copy of the search entry
// that the parameters point into; the dialog frees it when its search has
// ended. It runs one search, then destroys itself and either ends the
// previous-installation search (after a cancel) or goes on with it.
INT_PTR CALLBACK search_for_file(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The searches the dialog runs; each shows what it looks at in the
// dialog's field and pumps its messages. On a find they set
// previous_install_folder and note the find; a cancel stops them.
void search_namespace(HWND dialog);
void search_folder_list(HWND dialog);
