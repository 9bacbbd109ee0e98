// The request dialog: an entry's text, up to four answer buttons filled left
// to right, the path field of message_path, and for message_restart_request the restart
// choice, handed back to the caller. Only its answer buttons close it.
#include "base/win32/run_state.h"
#include "resources/resource_ids.h"
#include "ui/message_layout.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// One showing of the dialog: the entry, and the restart choice it hands
// back (its caller's variable, or null).
struct RequestCall {
  int index;
  bool* restart_now;
};

const char* caption_of(StringSlot slot) {
  const char* caption = run_strings.*slot;
  return caption != nullptr ? caption : "";
}

RequestCall* call_of(HWND dialog) { return reinterpret_cast<RequestCall*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

void show_control(HWND dialog, int id) { ShowWindow(GetDlgItem(dialog, id), SW_SHOW); }

void init_request_dialog(HWND dialog, RequestCall* call) {
  if (custom_font_handle != nullptr) apply_custom_font(dialog, custom_font_handle);
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(call));
  const int index = call->index;
  const MessageEntry* entry = &message_table[index];

  MessageButton buttons[message_button_capacity];
  int count = message_buttons(entry, buttons);
  for (int i = 0; i < count; ++i) {
    HWND button = GetDlgItem(dialog, IDC_REQUEST_BUTTON1 + i);
    SetWindowTextA(button, caption_of(buttons[i].caption));
    SetWindowLongPtrA(button, GWLP_USERDATA, buttons[i].answer);
    ShowWindow(button, SW_SHOW);
  }

  if (entry->show_field && message_path != nullptr) {
    SetDlgItemTextA(dialog, IDC_REQUEST_FIELD, message_path);
    if (entry->field_read_only) SendDlgItemMessageA(dialog, IDC_REQUEST_FIELD, EM_SETREADONLY, TRUE, 0);
    show_control(dialog, IDC_REQUEST_FIELD);
  }

  // The text control is visible from the start: an empty text clears the
  // template's placeholder instead of leaving it on show.
  char text[message_text_capacity];
  message_dialog_text(entry, text);
  SetDlgItemTextA(dialog, IDC_REQUEST_TEXT, text);

  if (index == message_restart_request) {
    SetDlgItemTextA(dialog, IDC_RESTART_NOW, caption_of(&StringTable::caption_restart_now));
    SetDlgItemTextA(dialog, IDC_RESTART_LATER, caption_of(&StringTable::caption_restart_later));
    show_control(dialog, IDC_RESTART_NOW);
    show_control(dialog, IDC_RESTART_LATER);
    CheckRadioButton(dialog, IDC_RESTART_NOW, IDC_RESTART_LATER, IDC_RESTART_NOW);
  }

  SetWindowTextA(dialog, entry->title != nullptr ? entry->title : "");
  SetForegroundWindow(dialog);
  place_window(dialog);
}

void answer_request_dialog(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  int answer = static_cast<int>(GetWindowLongPtrA(button, GWLP_USERDATA));
  if (answer == 0 || !IsWindowVisible(button)) return;  // not one of this entry's buttons
  const RequestCall* call = call_of(dialog);
  if (call == nullptr) return;
  const MessageEntry* entry = &message_table[call->index];
  if (call->index == message_restart_request && call->restart_now != nullptr)
    *call->restart_now = IsDlgButtonChecked(dialog, IDC_RESTART_NOW) == BST_CHECKED;
  if (entry->show_field && !entry->field_read_only && message_path != nullptr)
    GetDlgItemTextA(dialog, IDC_REQUEST_FIELD, message_path, MAX_PATH);  // 259 characters and a NUL
  EndDialog(dialog, answer);
}

INT_PTR CALLBACK request_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_request_dialog(dialog, reinterpret_cast<RequestCall*>(lparam));
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      if (HIWORD(wparam) == BN_CLICKED && id >= IDC_REQUEST_BUTTON1 && id <= IDC_REQUEST_BUTTON4)
        answer_request_dialog(dialog, id);
      // Every other command, Escape's IDCANCEL included, is ignored.
      return TRUE;
    }
    case WM_CLOSE:
      return TRUE;  // the close box does not close the dialog
  }
  return FALSE;
}

}  // namespace

int run_request_dialog(HWND owner, int index, bool* restart_now) {
  if (index < 0 || index >= message_count) return answer_ok;
  RequestCall call = {index, restart_now};
  INT_PTR answer = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REQUEST), owner,
                                   request_dialog_proc, reinterpret_cast<LPARAM>(&call));
  return static_cast<int>(answer);
}
