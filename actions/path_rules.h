// The text rules of the machine search path: the in-place expansion of a
// folder token in a path, and the new "Path" value made from the old one
// and the package's folders. Portable: the Win32 side (system_path.h)
// reads and writes the registry value.
#pragma once

#include <cstddef>
#include "base/byte_buffer.h"
#include "base/folder_token_rules.h"
#include "base/setting_values.h"

// expand_path_in_place needs a buffer of at least this many bytes.
constexpr size_t expand_path_capacity = 512;

// Replaces the folder token of `text` in place: the text before the first
// '<', the token's folder, then (joined by exactly one '\') everything after
// the text's first '\'; or, without a '\' but with a '>', a '\' and the text
// after the first '>'. A text without '<', or with '<' but neither '\' nor
// '>', stays as it is. `expand` may set *flag (the 64-bit mark). 1, or 0
// with the text unchanged when the result would not fit `capacity`.
int expand_path_text(char* text, size_t capacity, ExpandTokenFn expand, void* context, int* flag,
                     LeadByteTest is_lead);

struct SystemPathUpdate {
  ByteBuffer value;   // the new value (free with byte_buffer_release)
  int changed;        // a folder was added: write `value`
  int expandable;     // write as REG_EXPAND_SZ (a '%' in the entries or the old value)
};

// The new value: `old_value` (null when the value is missing) and the
// package's folders ("a;b;c", tokens allowed). path_insert_before puts the new
// folders before the old value, any other mode after it. A folder counts as present
// when its first occurrence in the old value (case ignored) is followed by
// ';' or the end; present folders and empty entries are skipped. When
// memory runs out, value.failed is set and `changed` is 0.
SystemPathUpdate build_system_path(const char* old_value, const char* entries, int insert_mode,
                                   ExpandTokenFn expand, void* context, LeadByteTest is_lead);
