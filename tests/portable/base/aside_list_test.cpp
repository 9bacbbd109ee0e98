// The lines of the list of files kept aside: written and read back, and
// only lines this program writes acted on.
#include "base/aside_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/portable/byte_buffer_string.h"

namespace {

TEST(AsideList, LinesReadBackAsWritten) {
  ByteBuffer out = {};
  ASSERT_TRUE(append_aside_line(&out, {1, "C:\\Windows\\System32\\a.dll", "C:\\Windows\\System32\\~pk1A2.tmp"}));
  ASSERT_TRUE(append_aside_line(&out, {0, "C:\\App\\b.txt", "C:\\App\\~pkF.tmp"}));
  const std::string text = take_byte_buffer(&out);
  EXPECT_EQ(text, "1\tC:\\Windows\\System32\\a.dll\tC:\\Windows\\System32\\~pk1A2.tmp\r\n"
                  "0\tC:\\App\\b.txt\tC:\\App\\~pkF.tmp\r\n");
  std::string first = text.substr(0, text.find("\r\n"));
  AsideLine line = {};
  ASSERT_TRUE(parse_aside_line(first.data(), &line));
  EXPECT_EQ(line.view64, 1);
  EXPECT_STREQ(line.destination, "C:\\Windows\\System32\\a.dll");
  EXPECT_STREQ(line.aside, "C:\\Windows\\System32\\~pk1A2.tmp");
}

TEST(AsideList, OnlyItsOwnLinesAreTaken) {
  const struct {
    const char* line;
    int taken;
    int view64;
  } cases[] = {
      {"0\tC:\\App\\a.txt\tC:\\App\\~pk12.tmp", 1, 0},
      {"1\tC:\\App\\a.txt\tc:\\app\\~PK12.TMP", 1, 1},
      {"\\\\server\\share\\a.txt\t\\\\server\\share\\~pk1.tmp", 1, 0},  // a list without the view
      {"C:\\App\\a.txt\tC:\\App\\~pk12.tmp", 1, 0},
      {"0\tC:\\App\\a.txt\tC:\\Other\\~pk12.tmp", 0, 0},   // another folder
      {"0\tC:\\App\\a.txt\tC:\\App\\sub\\~pk12.tmp", 0, 0},
      {"0\tC:\\App\\a.txt\tC:\\App\\~pd12.tmp", 0, 0},     // not a kept-aside name
      {"0\tC:\\App\\a.txt\tC:\\App\\~pk12345.tmp", 0, 0},
      {"0\tC:\\App\\a.txt\tC:\\App\\notes.txt", 0, 0},
      {"0\tC:\\App\\\tC:\\App\\~pk12.tmp", 0, 0},           // no file name
      {"0\ta.txt\t~pk12.tmp", 0, 0},                         // not a full path
      {"2\tC:\\App\\a.txt\tC:\\App\\~pk12.tmp", 0, 0},       // no such view
      {"0\tC:\\App\\a.txt\tC:\\App\\~pk12.tmp\textra", 0, 0},
      {"C:\\App\\a.txt", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    std::string text = c.line;
    AsideLine line = {};
    EXPECT_EQ(parse_aside_line(text.data(), &line), c.taken) << c.line;
    if (c.taken) EXPECT_EQ(line.view64, c.view64) << c.line;
  }
}

}  // namespace
