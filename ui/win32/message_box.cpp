// show_message and its message-box path; the request dialog is in
// request_dialog.cpp.
#include "base/win32/run_state.h"
#include "ui/message_layout.h"
#include "ui/win32/show_message.h"

int show_message(int index, HWND owner, uint32_t number) {
  switch (message_shown_as(message_table, index)) {
    case message_not_shown:
      return answer_ok;
    case message_as_dialog:
      return run_request_dialog(owner, index);
    case message_as_box:
      break;
  }
  const MessageEntry* entry = &message_table[index];
  char text[message_text_capacity];
  message_box_text(entry, number, text);
  UINT kind = MB_OK;
  switch (message_box_kind(entry)) {
    case box_ok:
      kind = MB_OK;
      break;
    case box_ok_cancel:
      kind = MB_OKCANCEL;
      break;
    case box_yes_no:
      kind = MB_YESNO;
      break;
  }
  return MessageBoxA(owner, text, entry->title, kind);
}

int show_message(int index, HWND owner) { return show_message(index, owner, 0); }

int show_message_with_path(int index, HWND owner, const char* path, uint32_t number) {
  lstrcpynA(shown_path, path, sizeof shown_path);
  message_path = shown_path;
  return show_message(index, owner, number);
}

int show_message_with_text(int index, HWND owner, const char* text) {
  if (index < 0 || index >= message_count) return show_message(index, owner);
  const char* own_text = message_table[index].text;
  message_table[index].text = text != nullptr ? text : "";
  int answer = show_message(index, owner);
  message_table[index].text = own_text;
  return answer;
}
