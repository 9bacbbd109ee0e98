// The message table: one entry per question or notice the run can show. The
// string-table parser fills the titles and texts; the request dialog owns the
// button flags and shows the entries. The entries, their names and their
// fixed layout are listed once below; the index constants, the names and the
// layout are made from that list. Portable: no Windows header.
#pragma once

#include <cstdint>

// Answer codes of a request; a system message box returns the same values.
constexpr int answer_ok = 1;
constexpr int answer_cancel = 2;
constexpr int answer_ignore = 5;
constexpr int answer_yes = 6;
constexpr int answer_no = 7;
constexpr int answer_yes_to_all = 103;

// message_state values.
constexpr int32_t message_shown = 1;
constexpr int32_t message_suppressed = 2;  // never shown; every request answers answer_ok

struct MessageEntry {
  uint8_t offer_ok;
  uint8_t offer_yes;
  uint8_t offer_yes_to_all;
  uint8_t offer_no;
  uint8_t offer_cancel;
  uint8_t offer_ignore;
  uint8_t show_field;
  uint8_t field_read_only;
  uint8_t format_number;
  int32_t message_state;
  const char* title;
  const char* text;
  const char* argument;  // inserted with "%s"; only message_confirm_exit has one
};

// Every entry in index order: its constant, its name as the package
// description and listings spell it, and its buttons and field
// (ok yes yes-to-all no cancel ignore, path field, read-only field, number).
// clang-format off
#define PENDREL_MESSAGES(X)                                                     \
  X(message_confirm_exit,              "confirm_exit",              0, 1, 0, 1, 0, 0, 0, 0, 0) \
  X(message_file_exists,               "file_exists",               0, 1, 1, 1, 1, 0, 1, 1, 0) \
  X(message_file_exists_read_only,     "file_exists_read_only",     0, 1, 1, 1, 1, 0, 1, 1, 0) \
  X(message_file_newer_exists,         "file_newer_exists",         0, 1, 1, 1, 1, 0, 1, 1, 0) \
  X(message_path_not_created,          "path_not_created",          1, 0, 0, 0, 0, 0, 1, 1, 0) \
  X(message_file_not_overwritten,      "file_not_overwritten",      1, 0, 0, 0, 0, 0, 1, 1, 0) \
  X(message_read_only_not_overwritten, "read_only_not_overwritten", 1, 0, 0, 0, 0, 0, 1, 1, 0) \
  X(message_registry_file_missing,     "registry_file_missing",     1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_registration_failed,       "registration_failed",       1, 0, 0, 0, 0, 0, 1, 1, 0) \
  X(message_out_of_memory,             "out_of_memory",             1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_extraction_aborted,        "extraction_aborted",        1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_file_not_extracted,        "file_not_extracted",        1, 0, 0, 0, 1, 0, 1, 1, 0) \
  X(message_disk_full,                 "disk_full",                 1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_13,                        "message_13",                1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_shortcut_failed,           "shortcut_failed",           1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_restart_request,           "restart_request",           1, 0, 0, 0, 1, 0, 0, 0, 0) \
  X(message_internal_error,            "internal_error",            1, 0, 0, 0, 0, 0, 0, 0, 1) \
  X(message_needs_64bit_windows,       "needs_64bit_windows",       1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_no_program_selected,       "no_program_selected",       1, 0, 0, 0, 0, 0, 0, 0, 0) \
  X(message_insert_volume,             "insert_volume",             1, 0, 0, 0, 1, 0, 1, 0, 0) \
  X(message_wrong_volume,              "wrong_volume",              1, 0, 0, 0, 1, 0, 0, 0, 0) \
  X(message_disk_not_ready,            "disk_not_ready",            1, 0, 0, 0, 1, 0, 0, 0, 0)
// clang-format on

enum MessageIndex : int {
#define PENDREL_MESSAGE_INDEX(id, name, ...) id,
  PENDREL_MESSAGES(PENDREL_MESSAGE_INDEX)
#undef PENDREL_MESSAGE_INDEX
  message_count
};

// Entry names by index.
inline constexpr const char* message_names[message_count] = {
#define PENDREL_MESSAGE_NAME(id, name, ...) name,
    PENDREL_MESSAGES(PENDREL_MESSAGE_NAME)
#undef PENDREL_MESSAGE_NAME
};

// The constant part of every entry: flags, message_shown, empty title and
// text, no argument. A table starts as a copy of this.
inline constexpr MessageEntry message_layout[message_count] = {
#define PENDREL_MESSAGE_LAYOUT(id, name, ok, yes, all, no, cancel, ignore, field, read_only, number) \
  {ok, yes, all, no, cancel, ignore, field, read_only, number, message_shown, "", "", nullptr},
    PENDREL_MESSAGES(PENDREL_MESSAGE_LAYOUT)
#undef PENDREL_MESSAGE_LAYOUT
};

// The shortcut failure and the restart request are shown even with an
// empty title; every other entry with an empty title is suppressed.
inline constexpr bool message_keeps_empty_title(int index) {
  return index == message_shortcut_failed || index == message_restart_request;
}
