// Lines of the run log: package texts are data, lines are bounded and
// each is one line.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "base/log_line.h"

namespace {

std::string line_of(size_t capacity, const char* format, ...) {
  std::string buffer(capacity + 8, '#');
  va_list arguments;
  va_start(arguments, format);
  const size_t length = format_log_line(buffer.data(), capacity, format, arguments);
  va_end(arguments);
  EXPECT_LT(length, capacity);
  EXPECT_EQ(buffer[length], '\0');
  EXPECT_EQ(buffer[capacity], '#');  // nothing past the capacity
  return buffer.substr(0, length);
}

TEST(LogLine, PackageTextIsDataEndedByOneLineBreak) {
  EXPECT_EQ(line_of(64, "file %s -> %s", "a.txt", "C:\\x\\a.txt"), "file a.txt -> C:\\x\\a.txt\r\n");
  // Conversions inside an argument stay as they are.
  EXPECT_EQ(line_of(64, "message: %s", "100%s %n %x"), "message: 100%s %n %x\r\n");
  // Line breaks and other control characters of a text cannot start a line.
  EXPECT_EQ(line_of(64, "text %s", "one\r\ntwo\tthree\x1b"), "text one  two three \r\n");
  EXPECT_EQ(line_of(64, "%d %u", -3, 7u), "-3 7\r\n");
}

TEST(LogLine, LongLinesAreCutAndStillEnded) {
  const std::string long_text(2000, 'a');
  EXPECT_EQ(line_of(16, "%s", long_text.c_str()), std::string(13, 'a') + "\r\n");
  EXPECT_EQ(line_of(log_line_capacity, "x %s", long_text.c_str()).size(), log_line_capacity - 1);
  EXPECT_EQ(line_of(3, "%s", "abc"), "\r\n");
}

}  // namespace
