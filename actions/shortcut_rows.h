// Shortcut and pin rows of the string table, taken apart and expanded.
// A shortcut row is nine fields separated by ';':
//   label;target;arguments;name;icon file;icon index;start folder;hot key;show command[;...]
// a pin row is label;path;... Portable: folder tokens come from a callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/path_text.h"

// One shortcut row, each text field copied out and NUL-terminated (a field
// longer than a path buffer comes out empty). `show_command` is -1 when the
// row sets none; `hot_key` is 0 when it sets none.
struct ShortcutEntry {
  char target[path_capacity];
  char arguments[path_capacity];
  char name[path_capacity];
  char icon_file[path_capacity];
  uint32_t icon_index;
  char start_folder[path_capacity];
  uint16_t hot_key;  // modifiers in the high byte, virtual key in the low byte
  int32_t show_command;
};

// Splits a row. 0 when a ';' after one of fields 0 to 5 or after field 7 is
// missing: the list ends there. A row without a ';' after field 6 has no
// start folder, hot key or show command; the show command is read only when
// a ';' follows it.
int parse_shortcut_entry(const char* row, ShortcutEntry* out);

// The hot-key field: one character c is Ctrl+Alt+c (its code taken as the
// virtual key), "F" and one digit n is Ctrl+Alt+F(n) (virtual key 0x6F + n);
// anything else gives 0 (none).
uint16_t shortcut_hot_key(const char* field);

// The folder of the token at the start of `text` (the run's expander).
using TokenFolderFn = const char* (*)(const char* text, void* context);

// How a path field treats a token without a following '\' and rest.
enum PathFieldRule : int {
  path_field_token_alone_ok = 0,   // the token's folder alone
  path_field_needs_rest = 1,       // nothing (an icon needs a file)
};

// Expands a path field: a field with a '<' becomes the folder of the token
// at its start, joined by one '\' to everything after the field's first '\';
// a field without '<' is copied. 1, or 0 with `out` empty when the rule
// refuses the field or the result does not fit `capacity`.
int expand_path_field(const char* field, PathFieldRule rule, TokenFolderFn folder, void* context,
                      LeadByteTest is_lead, char* out, size_t capacity);

// 1 when the target is a web address for an internet shortcut: it holds
// "http://" (exactly, lower case).
int is_internet_target(const char* target);

// The path of a pin row (between its first and second ';'). 1, or 0 when
// the second ';' is missing or the path does not fit.
int pin_entry_path(const char* row, char* out, size_t capacity);
