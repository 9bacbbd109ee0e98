#include "base/win32/run_state.h"
#include "checks/previous_install_rules.h"
#include "checks/win32/file_search.h"
#include "checks/win32/previous_install.h"
#include "ui/win32/folder_dialogs.h"

namespace {

// Posted by the search dialog to itself once it is on screen.
constexpr UINT search_start_message = WM_USER + 10;

void init_search_dialog(HWND dialog, char* entry) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(entry));
  const FileSearchParameters& search = file_search_parameters();
  init_search_dialog_texts(dialog, search.title, search.text);
  PostMessageA(dialog, search_start_message, 0, 0);
}

void run_search(HWND dialog) {
  char* entry = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (entry == nullptr) return;  // the search has run
  SetWindowLongPtrA(dialog, DWLP_USER, 0);
  cancel_requested = 0;
  if (entry[0] == method_namespace)
    search_namespace(dialog);
  else
    search_folder_list(dialog);
  DestroyWindow(dialog);
  if (cancel_requested) {
    end_previous_installation_search();
  } else {
    search_previous_installation();  // the next entry (it may start another dialog)
  }
  HeapFree(GetProcessHeap(), 0, entry);
}

}  // namespace

INT_PTR CALLBACK search_for_file(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_search_dialog(dialog, reinterpret_cast<char*>(lparam));
      return TRUE;
    case search_start_message:
      run_search(dialog);
      return TRUE;
    case WM_COMMAND:
      if (is_search_cancel(wparam)) cancel_requested = 1;
      return TRUE;
    case WM_CLOSE:
      // Counted as handled, so closing the window does nothing.
      return TRUE;
  }
  return FALSE;
}
