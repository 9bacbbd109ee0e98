// Names and paths compared without case, as the stub compares them
// everywhere: the ASCII letters A-Z match a-z, every other byte (those of
// double-byte characters included) matches only itself. Portable.
#pragma once

#include <cstddef>

// The byte with an ASCII capital made small.
inline char fold_ascii_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a[0..a_length) and b[0..b_length) are the same text.
int same_span_ignoring_case(const char* a, size_t a_length, const char* b, size_t b_length);

// Equality of NUL-ended texts; the first with its length given.
int same_text_ignoring_case(const char* a, const char* b);
int same_text_ignoring_case(const char* a, size_t a_length, const char* b);

// `text` begins with `prefix`.
int starts_with_ignoring_case(const char* text, const char* prefix);

// `part` occurs somewhere in `text`.
int contains_ignoring_case(const char* text, const char* part);

// `name` (no folder) is one the system's unique temporary names give a file
// made with `prefix`: the prefix, one to four hexadecimal digits, ".tmp".
int is_temporary_file_name(const char* name, const char* prefix);
