// The message table: one entry per question or notice the run can show. The
// string-table parser fills the titles and texts; the request dialog owns the
// button flags and shows the entries. Portable: no Windows header.
#pragma once

#include <cstdint>

constexpr int message_count = 22;

// message_state values.
constexpr int32_t message_shown = 1;
constexpr int32_t message_suppressed = 2;  // never shown; every request answers 1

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
  const char* argument;  // inserted with "%s"; only entry 0 has one
};

// Entry names by index, as the package description and listings spell them.
inline constexpr const char* message_names[message_count] = {
    "confirm_exit",        "file_exists",           "file_exists_read_only",
    "file_newer_exists",   "path_not_created",      "file_not_overwritten",
    "read_only_not_overwritten", "registry_file_missing", "registration_failed",
    "out_of_memory",       "extraction_aborted",    "file_not_extracted",
    "disk_full",           "message_13",            "shortcut_failed",
    "restart_request",     "internal_error",        "needs_64bit_windows",
    "no_program_selected", "insert_volume",         "wrong_volume",
    "disk_not_ready",
};

// Entries 14 and 15 are shown even with an empty title; every other entry
// with an empty title is suppressed.
inline constexpr bool message_keeps_empty_title(int index) { return index == 14 || index == 15; }
