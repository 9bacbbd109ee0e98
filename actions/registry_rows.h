// The registry list of the setup data: its rows ("key;name;data;type;flag",
// ended by '|'), the names of root keys and value types, and the conversion
// of a row's data text into the bytes of a registry value. Portable: the
// Win32 side (registry_values.h) writes what this gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/folder_token_rules.h"
#include "base/registry_roots.h"

// Registry value types, as the system numbers them.
enum RegistryValueType : uint32_t {
  registry_sz = 1,
  registry_expand_sz = 2,
  registry_binary = 3,
  registry_dword = 4,
  registry_multi_sz = 7,
};

// Folder-token expansion of "String" data holds this many bytes with its NUL.
constexpr size_t registry_text_capacity = 500;

// One row cut apart in place. `view64` is set when the text after the fourth
// ';' starts with 'Y'.
struct RegistryRow {
  char* key;
  char* name;
  char* data;
  char* type;
  int view64;
};

// The next non-empty row of the list at *cursor: the row's '|' is replaced
// by a NUL and *cursor moves past it. The walk stops at `end` or at a NUL.
// Returns the row, or null when nothing is left.
char* next_registry_list_row(char** cursor, const char* end);

// Cuts `row` at its first four ';'. 0 when the first, second or third ';'
// is missing (the row is skipped); without a fourth ';' the type runs to
// the end of the row and the flag is clear.
int split_registry_row(char* row, RegistryRow* out);

// Cuts `key` at its first '\': the root name stays in `key`, *subkey points
// after the '\'. 0 when there is no '\' (such a row writes nothing).
int split_registry_key(char* key, char** subkey);

// The value type of a type name, case ignored; unknown names give REG_SZ.
uint32_t registry_type_from_name(const char* name);

// "(Default)" (case ignored) stands for the unnamed value: gives "".
const char* registry_value_name(const char* name);

// The DWORD rule: leading white space, optional sign, decimal digits up to
// the first non-digit; no digits give 0. Wraps modulo 2^32.
uint32_t parse_registry_dword(const char* text);

// Multiple strings: every CR becomes a NUL, every LF is dropped. `out`
// holds at least strlen(text) + 1 bytes. Returns the bytes stored (no
// terminator is added after the last line).
size_t convert_multi_string(const char* text, char* out);

// Binary data: two-digit hex bytes separated by single spaces. `out` holds
// at least strlen(text) / 2 + 1 bytes. 1 with *length set, or 0 when the
// text is malformed (the row is abandoned).
int convert_binary_data(const char* text, uint8_t* out, size_t* length);

// "String" and "Unexpanded String" data: when the text holds a '<' and a
// '>', every '<' with a later '>' is replaced by what `expand` gives for
// the text from that '<', and copying goes on after the next '>'. 1, or 0
// when the result would not fit `capacity` bytes with its NUL (the row is
// then skipped rather than stored cut).
int expand_registry_text(const char* text, char* out, size_t capacity, ExpandTokenFn expand,
                         void* context);

// A converted value, ready for the system. `bytes` points into `inline_text`,
// `dword`, `heap` (free it with free_registry_value) or the data text itself.
struct RegistryValue {
  uint32_t type;
  const uint8_t* bytes;
  uint32_t length;
  char inline_text[registry_text_capacity];
  uint8_t dword[4];
  uint8_t* heap;
};

// Converts `data` by the type name. 1, or 0 when the row must write nothing
// (malformed binary data, a text too long, no memory).
int convert_registry_value(const char* type_name, const char* data, ExpandTokenFn expand,
                           void* context, RegistryValue* out);
void free_registry_value(RegistryValue* value);
