// The fixed layout of the message table (which buttons each entry offers,
// whether it shows the path field, whether a number goes into its text) and
// the decisions show_message and the request dialog take from it. The
// titles and texts come from the package's string table. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/setup_data.h"
#include "ui/message_format.h"
#include "base/message_table.h"

// Sets an entry's title and text (null counts as empty) and its state by the
// package rule: an empty title suppresses the entry, except for those of
// message_keeps_empty_title. An index outside the table is ignored.
void set_message(MessageEntry* table, int index, const char* title, const char* text);

enum MessageShownAs : uint8_t {
  message_not_shown,   // suppressed, or no such entry: answers answer_ok at once
  message_as_box,      // a system message box
  message_as_dialog,   // the request dialog
};

MessageShownAs message_shown_as(const MessageEntry* table, int index);

enum MessageBoxKind : uint8_t { box_ok, box_ok_cancel, box_yes_no };

MessageBoxKind message_box_kind(const MessageEntry* entry);

// The text a message box shows: with the argument string when the entry has
// one, else with the number when it has format_number and a '%' in its
// text (cut to message_number_capacity), else the text unchanged.
size_t message_box_text(const MessageEntry* entry, uint32_t number,
                        char (&out)[message_text_capacity]);

// The text the request dialog shows: formatted with the argument string
// when the entry has one.
size_t message_dialog_text(const MessageEntry* entry, char (&out)[message_text_capacity]);

// An answer button of the request dialog: its code and the string-table
// slot of its caption.
struct MessageButton {
  int answer;
  StringSlot caption;
};

constexpr int message_button_capacity = 4;

// The answer buttons of an entry, left to right, in the order OK, Yes, Yes To
// All, No, Cancel, Ignore of the flags that are set; at most four.
int message_buttons(const MessageEntry* entry, MessageButton (&out)[message_button_capacity]);

// The answer of an entry in a quiet run, where no one is there to answer:
// OK for the restart question (whether now follows the run's restart
// switch), Cancel where the entry offers it (what it waits for, a disk or
// a free file, will not come), else the first button's answer (a box's OK
// or Yes); a suppressed entry's OK.
int unattended_answer(const MessageEntry* table, int index);
