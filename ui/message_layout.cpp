#include "ui/message_layout.h"

void set_message(MessageEntry* table, int index, const char* title, const char* text) {
  if (table == nullptr || index < 0 || index >= message_count) return;
  MessageEntry* entry = &table[index];
  entry->title = title != nullptr ? title : "";
  entry->text = text != nullptr ? text : "";
  // Recomputed on each call, so a later non-empty title makes a suppressed entry visible again.
  entry->message_state = (entry->title[0] == '\0' && !message_keeps_empty_title(index))
                             ? message_suppressed
                             : message_shown;
}

MessageShownAs message_shown_as(const MessageEntry* table, int index) {
  if (table == nullptr || index < 0 || index >= message_count) return message_not_shown;
  const MessageEntry* entry = &table[index];
  if (entry->message_state == message_suppressed) return message_not_shown;
  if (entry->show_field || index == message_restart_request) return message_as_dialog;
  return message_as_box;
}

MessageBoxKind message_box_kind(const MessageEntry* entry) {
  // OK wins over Yes and No; Yes without No, or No without Yes, falls through to a plain OK box.
  if (entry->offer_ok) return entry->offer_cancel ? box_ok_cancel : box_ok;
  if (entry->offer_yes && entry->offer_no) return box_yes_no;
  return box_ok;
}

namespace {

bool has_percent(const char* text) {
  for (; *text != '\0'; ++text)
    if (*text == '%') return true;
  return false;
}

size_t copy_text(const char* text, char* out, size_t capacity) {
  return format_with_argument(out, capacity, text, nullptr);
}

}  // namespace

size_t message_box_text(const MessageEntry* entry, uint32_t number,
                        char (&out)[message_text_capacity]) {
  const char* text = entry->text != nullptr ? entry->text : "";
  if (entry->argument != nullptr) return format_with_argument(out, sizeof(out), text, entry->argument);
  // The '%' test also spares plain texts the smaller limit: without a '%' up to 599 characters
  // survive, with one 499.
  if (entry->format_number && has_percent(text))
    return format_with_number(out, message_number_capacity, text, number);
  return copy_text(text, out, sizeof(out));
}

size_t message_dialog_text(const MessageEntry* entry, char (&out)[message_text_capacity]) {
  const char* text = entry->text != nullptr ? entry->text : "";
  return format_with_argument(out, sizeof(out), text, entry->argument);
}

int message_buttons(const MessageEntry* entry, MessageButton (&out)[message_button_capacity]) {
  const struct {
    uint8_t MessageEntry::*flag;
    int answer;
    StringSlot caption;
  } order[] = {
      {&MessageEntry::offer_ok, answer_ok, &StringTable::caption_ok},
      {&MessageEntry::offer_yes, answer_yes, &StringTable::caption_yes},
      {&MessageEntry::offer_yes_to_all, answer_yes_to_all, &StringTable::caption_yes_to_all},
      {&MessageEntry::offer_no, answer_no, &StringTable::caption_no},
      {&MessageEntry::offer_cancel, answer_cancel, &StringTable::caption_cancel},
      {&MessageEntry::offer_ignore, answer_ignore, &StringTable::caption_ignore},
  };
  int count = 0;
  for (const auto& button : order) {
    // Skips instead of stopping: with all six flags set the result is OK, Yes, Yes To All and No,
    // and the last two are dropped.
    if (!(entry->*button.flag) || count == message_button_capacity) continue;
    out[count++] = MessageButton{button.answer, button.caption};
  }
  return count;
}

int unattended_answer(const MessageEntry* table, int index) {
  const MessageShownAs how = message_shown_as(table, index);
  if (how == message_not_shown || index == message_restart_request) return answer_ok;
  const MessageEntry* entry = &table[index];
  if (how == message_as_box) {
    switch (message_box_kind(entry)) {
      case box_ok: return answer_ok;
      case box_ok_cancel: return answer_cancel;
      case box_yes_no: return answer_yes;
    }
  }
  MessageButton buttons[message_button_capacity];
  const int count = message_buttons(entry, buttons);
  for (int i = 0; i < count; ++i)
    if (buttons[i].answer == answer_cancel) return answer_cancel;
  return count > 0 ? buttons[0].answer : answer_ok;
}
