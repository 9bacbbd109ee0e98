// show_message and its message-box path; the request dialog is in
// request_dialog.cpp.
#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "ui/message_layout.h"
#include "ui/win32/progress_display.h"
#include "ui/win32/show_message.h"

namespace {

// The number of the last internal error shown (message 16), 0 for none.
uint32_t internal_error_shown = 0;
// The copy of a path that show_message_with_path shows: message_path
// points at it while the dialog runs, so that an edit never reaches the
// caller's text.
char shown_path[path_capacity] = {};

// The entry as the log tells it: index, how it is shown, title, text and
// the path of its field.
void log_message(int index, uint32_t number, const char* how, const char* path) {
  // The log is written even for an index that message_table cannot hold, so the range is checked
  // before the entry is read; such a message leaves no line.
  if (index < 0 || index >= message_count) return;
  const MessageEntry* entry = &message_table[index];
  char text[message_text_capacity];
  message_box_text(entry, number, text);
  log_line("message %d %s: \"%s\" \"%s\" %s", index, how, entry->title != nullptr ? entry->title : "", text,
           path != nullptr ? path : "");
}

int show_unlogged(int index, HWND owner, uint32_t number, bool* restart_now) {
  switch (message_shown_as(message_table, index)) {
    case message_not_shown:
      return answer_ok;
    case message_as_dialog:
      return run_request_dialog(owner, index, restart_now);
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

int show_logged(int index, HWND owner, uint32_t number, bool* restart_now) {
  if (index == message_internal_error) internal_error_shown = number != 0 ? number : 1;
  const bool shown = message_shown_as(message_table, index) != message_not_shown;
  const bool with_path = shown && index >= 0 && index < message_count && message_table[index].show_field;
  const bool unattended = shown && quiet_run();
  log_message(index, number, unattended ? "not shown (quiet)" : shown ? "shown" : "suppressed",
              with_path ? message_path : nullptr);
  // The installation page names the file the message is about.
  if (shown && !unattended) show_progress_now();
  int answer = answer_ok;
  if (unattended) {
    // No one is there to answer: the entry's own default, and for the
    // restart question the administrator's restart switch.
    answer = unattended_answer(message_table, index);
    if (index == message_restart_request) *restart_now = !run_requests().restart_not_allowed;
  } else {
    answer = show_unlogged(index, owner, number, restart_now);
  }
  log_line("answer %d%s", answer, index != message_restart_request ? "" : *restart_now ? " restart now" : " later");
  return answer;
}

}  // namespace

int show_message(int index, HWND owner, uint32_t number) {
  bool restart_now = false;
  return show_logged(index, owner, number, &restart_now);
}

int show_restart_request(HWND owner, bool* restart_now) {
  *restart_now = false;
  return show_logged(message_restart_request, owner, 0, restart_now);
}

int show_message(int index, HWND owner) { return show_message(index, owner, 0); }

uint32_t last_internal_error_shown() { return internal_error_shown; }

void log_unshown_message(int index, const char* path) {
  log_message(index, 0, quiet_run() ? "not shown (quiet)" : "not shown (silent)", path);
}

int show_message_unless_silent(int index, HWND owner, const char* path) {
  if (asks_no_questions()) {
    log_unshown_message(index, path);
    return 0;
  }
  return path != nullptr ? show_message_with_path(index, owner, path) : show_message(index, owner);
}

int show_message_with_path(int index, HWND owner, const char* path, uint32_t number) {
  // Cuts a long path to fit, terminator included. message_path then points at this buffer, not at
  // the caller's string, and stays set after the return.
  lstrcpynA(shown_path, path, sizeof shown_path);
  message_path = shown_path;
  return show_message(index, owner, number);
}

int show_message_with_text(int index, HWND owner, const char* text) {
  if (index < 0 || index >= message_count) return show_message(index, owner);
  const char* own_text = message_table[index].text;
  // The shared table entry carries the caller's text during the call, so the log, box and dialog
  // path all find it there; `text` must stay valid until the entry's own text is put back.
  message_table[index].text = text != nullptr ? text : "";
  int answer = show_message(index, owner);
  message_table[index].text = own_text;
  return answer;
}
