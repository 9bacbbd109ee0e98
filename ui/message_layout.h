// The fixed layout of the message table (which buttons each entry offers,
// whether it shows the path field, whether a number goes into its text) and
// the decisions show_message and the request dialog take from it. The
// titles and texts come from the package's string table. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/setup_data.h"
#include "ui/message_format.h"
#include "ui/message_table.h"

// Answer codes; a system message box returns the same values.
constexpr int answer_ok = 1;
constexpr int answer_cancel = 2;
constexpr int answer_ignore = 5;
constexpr int answer_yes = 6;
constexpr int answer_no = 7;
constexpr int answer_yes_to_all = 103;

// Entries the code refers to by number.
constexpr int message_confirm_exit = 0;
constexpr int message_restart_request = 15;
constexpr int message_internal_error = 16;
constexpr int message_needs_64bit_windows = 17;
constexpr int message_insert_volume = 19;

// The constant part of every entry: flags, message_state 1, empty title and
// text, no argument. A table starts as a copy of this.
// clang-format off
inline constexpr MessageEntry message_layout[message_count] = {
  // ok yes all no cancel ignore field read-only number
  {0, 1, 0, 1, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  //  0 confirm_exit
  {0, 1, 1, 1, 1, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  1 file_exists
  {0, 1, 1, 1, 1, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  2 file_exists_read_only
  {0, 1, 1, 1, 1, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  3 file_newer_exists
  {1, 0, 0, 0, 0, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  4 path_not_created
  {1, 0, 0, 0, 0, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  5 file_not_overwritten
  {1, 0, 0, 0, 0, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  6 read_only_not_overwritten
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  //  7 registry_file_missing
  {1, 0, 0, 0, 0, 0, 1, 1, 0, message_shown, "", "", nullptr},  //  8 registration_failed
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  //  9 out_of_memory
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 10 extraction_aborted
  {1, 0, 0, 0, 1, 0, 1, 1, 0, message_shown, "", "", nullptr},  // 11 file_not_extracted
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 12 disk_full
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 13 message_13
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 14 shortcut_failed
  {1, 0, 0, 0, 1, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 15 restart_request
  {1, 0, 0, 0, 0, 0, 0, 0, 1, message_shown, "", "", nullptr},  // 16 internal_error
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 17 needs_64bit_windows
  {1, 0, 0, 0, 0, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 18 no_program_selected
  {1, 0, 0, 0, 1, 0, 1, 0, 0, message_shown, "", "", nullptr},  // 19 insert_volume
  {1, 0, 0, 0, 1, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 20 wrong_volume
  {1, 0, 0, 0, 1, 0, 0, 0, 0, message_shown, "", "", nullptr},  // 21 disk_not_ready
};
// clang-format on

// Sets an entry's title and text (null counts as empty) and its state by the
// package rule: an empty title suppresses the entry, except for entries 14
// and 15. An index outside the table is ignored.
void set_message(MessageEntry* table, int index, const char* title, const char* text);

enum MessageShownAs : uint8_t {
  message_not_shown,   // suppressed, or no such entry: answers 1 at once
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
