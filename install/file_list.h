// The file list of the setup data: rows ended by '|', fields separated by
// ';'. A file row names a payload file and where it goes; a folder row (first
// character ';') names a folder to create. This module takes one row apart
// and picks the destination for the running Windows version. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// Rows hold at most 519 characters, sources at most 259.
constexpr size_t file_row_max_length = 519;
constexpr size_t file_source_max_length = 259;

// The fields of a file row, by position.
enum FileRowField : int {
  file_field_source = 0,
  file_field_destination = 1,
  file_field_set_attributes = 2,  // "1..." sets the attributes
  file_field_attributes = 3,
  file_field_flags = 4,
  file_field_destination_xp_on = 5,  // one path, or '?'-separated paths for XP/2003, Vista, 7, 8, 10
  file_field_destination_2000 = 6,
  file_field_destination_98_me = 7,
  file_field_destination_95 = 8,
  file_field_shared = 9,  // present and not starting with '0': a shared library
};

// Flags field (file_field_flags).
constexpr int32_t file_flag_never_overwrite = 0x02;
constexpr int32_t file_flag_only_64bit = 0x10;
constexpr int32_t file_flag_only_32bit = 0x20;

struct FileRow {
  int is_folder;                          // first character ';': create a folder, copy nothing
  char source[file_source_max_length + 1];
  char destination[file_row_max_length + 1];  // with its folder token, not yet expanded
  int set_attributes;                     // file_field_set_attributes starts with "1"
  uint32_t attributes;                    // file_field_attributes, applied when set_attributes
  int32_t flags;                          // file_field_flags
  int never_overwrite;                    // file_flag_never_overwrite when that flag is set, else 0
  int skip;                               // a 64-bit-only row on 32-bit Windows, or the reverse
  int shared;                             // file_field_shared present and not starting with '0'
  int is_font;                            // the destination holds "<Fonts>" or "<fonts>"
};

// The next '|'-ended row at *cursor: *row and *length get the row without
// its '|', *cursor moves past the '|'. 0 when no '|' follows (the rest of
// the list is not a row).
int next_list_row(const char** cursor, const char** row, size_t* length);

// Number of '|' in `text` (null counts as empty).
int32_t count_list_rows(const char* text);

// Takes row[0..length) apart for Windows index `os_index` under WOW64 or
// not. 0 when the row or its source is longer than the format allows
// (nothing of it may be used); else 1 with *out filled. An empty
// destination is the caller's to judge.
int parse_file_row(const char* row, size_t length, int32_t os_index, int is_wow64, FileRow* out);

// The part of a destination after its folder token: what follows its first
// '\', or null when the text has none.
const char* destination_tail(const char* destination);

// 1 when `text` holds "<Fonts>" or "<fonts>" (these spellings only).
int names_fonts_folder(const char* text);
