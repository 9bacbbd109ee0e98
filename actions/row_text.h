// Small text rules shared by the action rows: decimal numbers as the rows
// write them, bounded copies of a field, and the ".exe" test. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// A decimal number: leading blanks, an optional sign, digits up to the first
// non-digit. No digits gives 0; values beyond 32 bits saturate.
int32_t parse_row_number(const char* text);

// Copies text[0..length) into out with a NUL. 1, or 0 (out empty) when it
// does not fit into capacity - 1 characters.
int copy_row_field(const char* text, size_t length, char* out, size_t capacity);

// 1 when `path` is longer than 3 characters and ends in ".exe" (any case).
int path_ends_with_exe(const char* path);

// Appends `part` to the NUL-terminated `out`. 1, or 0 (out unchanged) when
// the result would not fit into capacity - 1 characters.
int append_text(char* out, size_t capacity, const char* part);
