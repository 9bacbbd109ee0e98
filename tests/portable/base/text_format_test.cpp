/*
 * Runs format_text_list on a fixed set of formats and compares both the text left in the buffer
 * and the length it returns. A variadic helper calls it on a buffer filled with a marker byte, so
 * that the table holds finished results and a write at the capacity is noticed. The length is that
 * of the whole text, even when the buffer cuts it.
 */
#include "base/text_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct FormatCase {
  const char* what;
  size_t capacity;
  std::string got;
  size_t length;
  const char* expected;
};

// Not format-checked, so that the cases can hold conversions the formatter
// does not know.
std::string formatted(size_t capacity, size_t* length, const char* format, ...) {
  char out[64];
  std::memset(out, 'X', sizeof out);
  va_list arguments;
  va_start(arguments, format);
  *length = format_text_list(out, capacity, format, arguments);
  va_end(arguments);
  if (capacity < sizeof out) {
    EXPECT_EQ(out[capacity], 'X') << "written past the capacity";
  }
  // With capacity 0 not even a NUL is written, so out holds nothing that could be read as a
  // string.
  return capacity > 0 ? std::string(out) : std::string();
}

TEST(TextFormat, TheStubsConversionsAsSnprintfMakesThem) {
  size_t n[16];
  // Within the braces the members are evaluated from left to right, so formatted has stored its
  // length in n before the next member copies it.
  const FormatCase cases[] = {
      {"plain text", 64, formatted(64, &n[0], "plain"), n[0], "plain"},
      {"texts and a number", 64, formatted(64, &n[1], "%s%u", "IDR_CAB", 12u), n[1], "IDR_CAB12"},
      {"the run folder's name", 64,
       formatted(64, &n[2], "%04u-%02u-%02u_%02u-%02u-%02u", 2026u, 1u, 9u, 0u, 5u, 59u), n[2],
       "2026-01-09_00-05-59"},
      {"a drive root", 64, formatted(64, &n[3], "%c:\\", 'D'), n[3], "D:\\"},
      {"signed, hexadecimal, percent", 64, formatted(64, &n[4], "%d %d %x %X %%", -42, 0, 0xbeefu, 0xbeefu),
       n[4], "-42 0 beef BEEF %"},
      {"widths pad with spaces", 64, formatted(64, &n[5], "[%5s][%3u][%4d][%03d]", "ab", 7u, -5, -5), n[5],
       "[   ab][  7][  -5][-05]"},
      {"the extremes of 32 bits", 64, formatted(64, &n[6], "%u %d", 4294967295u, -2147483647 - 1), n[6],
       "4294967295 -2147483648"},
      {"cut to the capacity, length of the whole", 6, formatted(6, &n[7], "%s\\%s", "folder", "name"), n[7],
       "folde"},
      {"capacity 1 holds the NUL only", 1, formatted(1, &n[8], "%u", 123u), n[8], ""},
      {"capacity 0 writes nothing", 0, formatted(0, &n[9], "abc"), n[9], ""},
      {"an unknown conversion stands as written", 64, formatted(64, &n[10], "a%qb"), n[10], "a%qb"},
      {"a '%' at the end stands as written", 64, formatted(64, &n[11], "50%"), n[11], "50%"},
  };
  // Cut results still report the full length: "folder\name" is 11 though 5 characters fit, and
  // "123" is 3 with room for the NUL alone.
  const size_t lengths[] = {5, 9, 19, 3, 17, 23, 22, 11, 3, 3, 4, 3};
  size_t i = 0;
  for (const FormatCase& c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(c.length, lengths[i++]) << c.what;
  }
}

}  // namespace
