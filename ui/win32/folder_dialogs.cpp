#include "ui/win32/folder_dialogs.h"

#include <cstring>

#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "resources/resource_ids.h"
#include "ui/message_format.h"
#include "ui/win32/folder_picker.h"
#include "ui/win32/window_layout.h"

namespace {

void show_dialog_button(HWND dialog, int id, const char* caption) {
  HWND button = GetDlgItem(dialog, id);
  SetWindowTextA(button, caption != nullptr ? caption : "");
  ShowWindow(button, SW_SHOW);
}

// What both dialogs share: the custom font, the text (with the product's
// name where it has a '%'), the title, the empty field, the placement.
void init_folder_dialog(HWND dialog, const char* title, const char* text, int read_only) {
  if (custom_font_handle != nullptr) apply_custom_font(dialog, custom_font_handle);
  char shown[message_text_capacity] = "";
  // A null or empty text still clears the label, since `shown` starts empty.
  if (text != nullptr && text[0] != '\0') {
    const char* product = run_strings.product_name != nullptr ? run_strings.product_name : "";
    if (std::strchr(text, '%') != nullptr)
      format_with_argument(shown, sizeof shown, text, product);
    else
      lstrcpynA(shown, text, sizeof shown);
  }
  SetDlgItemTextA(dialog, IDC_REQUEST_TEXT, shown);
  // Without a title the template's own caption stays.
  if (title != nullptr && title[0] != '\0') SetWindowTextA(dialog, title);
  SetDlgItemTextA(dialog, IDC_REQUEST_FIELD, "");
  SendDlgItemMessageA(dialog, IDC_REQUEST_FIELD, EM_SETREADONLY, read_only, 0);
  ShowWindow(GetDlgItem(dialog, IDC_REQUEST_FIELD), SW_SHOW);
  place_window(dialog);
  SetForegroundWindow(dialog);
}

// Lives on locate_folder's stack, which is enough because the modal call returns only after the
// dialog has ended.
struct LocateTexts {
  const char* title;
  const char* text;
};

void init_locate_dialog(HWND dialog, const LocateTexts* texts) {
  show_dialog_button(dialog, IDC_REQUEST_BUTTON1, run_strings.caption_ok);
  show_dialog_button(dialog, IDC_REQUEST_BUTTON2, run_strings.caption_cancel);
  show_dialog_button(dialog, IDC_REQUEST_BROWSE, run_strings.caption_browse);
  init_folder_dialog(dialog, texts->title, texts->text, 0);
}

void browse_for_folder(HWND dialog) {
  const char* folder = pick_folder(dialog, run_strings.browse_dialog_title);
  // Cancelling the picker keeps what was typed.
  if (folder != nullptr) SetDlgItemTextA(dialog, IDC_REQUEST_FIELD, folder);
}

void accept_located_folder(HWND dialog) {
  // An empty field stores an empty folder and still answers OK.
  GetDlgItemTextA(dialog, IDC_REQUEST_FIELD, previous_install_folder, path_capacity);  // 259 and a NUL
  EndDialog(dialog, answer_ok);
}

INT_PTR CALLBACK locate_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_locate_dialog(dialog, reinterpret_cast<const LocateTexts*>(lparam));
      return TRUE;
    case WM_COMMAND:
      // Drops the edit field's notifications, such as a text change, which carry a non-zero code
      // in the high word.
      if (HIWORD(wparam) != BN_CLICKED) return TRUE;
      switch (LOWORD(wparam)) {
        case IDC_REQUEST_BUTTON1: accept_located_folder(dialog); break;
        case IDC_REQUEST_BUTTON2: EndDialog(dialog, answer_cancel); break;
        case IDC_REQUEST_BROWSE: browse_for_folder(dialog); break;
      }
      return TRUE;  // Escape's IDCANCEL does nothing
    // Closing the window is swallowed, so only the two buttons end the dialog.
    case WM_CLOSE:
      return TRUE;
  }
  return FALSE;
}

}  // namespace

HWND create_search_dialog(DLGPROC procedure, LPARAM parameter) {
  return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REQUEST), GetDesktopWindow(), procedure,
                            parameter);
}

void init_search_dialog_texts(HWND dialog, const char* title, const char* text) {
  show_dialog_button(dialog, IDC_REQUEST_BUTTON1, run_strings.caption_cancel);
  init_folder_dialog(dialog, title, text, 1);
  // A modeless dialog of the template is not shown by itself; a quiet run
  // searches with it unseen.
  if (!quiet_run()) ShowWindow(dialog, SW_SHOW);
}

void show_looked_at(HWND dialog, const char* path) { SetDlgItemTextA(dialog, IDC_REQUEST_FIELD, path); }

int is_search_cancel(WPARAM command) {
  return HIWORD(command) == BN_CLICKED && LOWORD(command) == IDC_REQUEST_BUTTON1;
}

int locate_folder(const char* title, const char* text) {
  LocateTexts texts = {title, text};
  const INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REQUEST),
                                         GetDesktopWindow(), locate_dialog_proc, reinterpret_cast<LPARAM>(&texts));
  // A dialog that could not be created returns 0 or -1, which counts as Cancel.
  return answer == answer_ok ? answer_ok : answer_cancel;
}
