/*
 * Parses decimal numbers and does bounded copies, appends and a suffix test on the text of action
 * rows, without allocating memory or keeping state between calls.
 */
#include "actions/row_text.h"

#include <cstring>

int32_t parse_row_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  int negative = 0;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping to 2^31 after every digit keeps the next multiplication by ten far from overflowing
    // 64 bits, and still lets "-2147483648" come out exact.
    if (value > INT64_C(0x80000000)) value = INT64_C(0x80000000);
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int copy_row_field(const char* text, size_t length, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  if (length >= capacity) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, text, length);
  out[length] = '\0';
  return 1;
}

int path_ends_with_exe(const char* path) {
  size_t length = std::strlen(path);
  // Must precede the tail pointer: with fewer than four characters, path + length - 4 would point
  // before the text.
  if (length <= 3) return 0;
  const char* tail = path + length - 4;
  const char* exe = ".exe";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != exe[i]) return 0;
  }
  return 1;
}

int append_text(char* out, size_t capacity, const char* part) {
  size_t have = std::strlen(out);
  size_t add = std::strlen(part);
  if (have + add >= capacity) return 0;
  std::memcpy(out + have, part, add + 1);
  return 1;
}
