// The text rules of the previous-installation search: its list of entries
// ("method;field;...|"), their fields, and how a found value becomes the
// previous installation's folder. Portable: the Win32 side
// (checks/win32/previous_install.h) reads the registry and INI files and
// runs the dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/path_text.h"

// One entry of the list, found by next_search_entry: `text` points into
// the list, `length` bytes up to (not including) its '|'.
struct SearchEntrySpan {
  const char* text;
  size_t length;
};

// The entry after `*cursor` (which then moves past its '|'); 0 when no
// entry is left (text after the last '|' is no entry).
int next_search_entry(const char** cursor, SearchEntrySpan* entry);

// The methods of the entries, by their first character.
enum SearchMethod : char {
  method_registry = '0',     // 0;root\subkey;value name;mode[;Y]
  method_ini = '1',          // 1;INI file path;section;key;mode
  method_namespace = '2',    // 2;file name;mode;depth limit;title;text
  method_locate = '3',       // 3;title;text
  method_folder_list = '4',  // 4;file name;folder list;recurse flag;title;text
  method_running = '5',      // 5;program file name
};

// What a registry or INI entry records when its value is found.
enum SearchValueMode : char {
  value_is_folder = '0',
  value_is_file_path = '1',  // the value's folder (before its last '\')
  value_found_only = '2',    // only that the installation exists
};

// The fields of an entry, split in place at ';'. field[0] is the method;
// the last field an entry's method needs runs to the end of the entry, so
// that a dialog text may hold ';'.
constexpr int search_field_capacity = 6;
struct SearchEntryFields {
  char* field[search_field_capacity];
  int count;
};

// The fields `method` needs (method 0 takes one more, optional: the
// 64-bit flag); 1 for a method the search ignores.
int search_fields_needed(char method);

// Splits `entry` (a NUL-ended copy) into its fields. 0 when the entry has
// fewer fields than its method needs: such an entry ends the search.
int split_search_entry(char* entry, SearchEntryFields* out);

// A value that starts with '"' is cut to the text up to the next '"'.
// 0 when that quote is missing (the search ends); 1 otherwise.
int cut_quoted_value(char** value);

// An INI value is the text up to its first blank, unless it is quoted.
// 0 for an unclosed quote.
int cut_ini_value(char** value);

// Mode value_is_file_path: the value is cut before its last '\' (a trail
// byte is never taken for one); a value without '\' is kept.
void cut_to_folder(char* value, LeadByteTest is_lead);

// The file an INI entry reads: `field` unchanged when it holds no '<';
// otherwise `token_folder` (the folder of the token at its start) joined
// with the text after the field's first '\', or without one after its
// first '>'. Bounded by `capacity`.
void ini_entry_path(const char* field, const char* token_folder, char* out, size_t capacity,
                    LeadByteTest is_lead);

// A decimal number of an entry's field (digits from its start; none: 0).
int32_t search_field_number(const char* text);
