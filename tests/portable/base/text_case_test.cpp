// Texts compared without case: only the ASCII letters fold.
#include "base/text_case.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// '[' and '{', '@' and '`', and the bytes C4 and E4 each differ by 0x20, just as 'A' and 'a' do.
// Folding by that bit without a range check would make them equal.
TEST(TextCase, OnlyAsciiLettersFold) {
  const struct {
    const char* a;
    const char* b;
    int same;
  } cases[] = {
      {"C:\\Dir\\A.DLL", "c:\\dir\\a.dll", 1}, {"abc", "ab", 0},   {"ab", "abc", 0}, {"", "", 1},
      {"[", "{", 0},                          {"@", "`", 0},      {"\xC4", "\xE4", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_text_ignoring_case(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(same_span_ignoring_case(c.a, std::strlen(c.a), c.b, std::strlen(c.b)), c.same) << c.a << " " << c.b;
  }
  // The length bounds the first text only; the second must end exactly there. "ABCD" fails
  // although a 'd' follows in memory.
  EXPECT_EQ(same_text_ignoring_case("abcdef", 3, "ABC"), 1);
  EXPECT_EQ(same_text_ignoring_case("abcdef", 3, "ABCD"), 0);
  EXPECT_EQ(starts_with_ignoring_case("C:\\Program Files\\App\\", "c:\\program files\\"), 1);
  EXPECT_EQ(starts_with_ignoring_case("C:\\Prog", "c:\\program files\\"), 0);
  EXPECT_EQ(starts_with_ignoring_case("anything", ""), 1);
}

TEST(TextCase, TemporaryFileNames) {
  const struct {
    const char* name;
    // A match is the prefix, one to four hex digits in either case, then ".tmp" and nothing more.
    int matches;
  } cases[] = {
      {"~pd1.tmp", 1},     {"~PDb1bf.TMP", 1}, {"~pdFFFF.tmp", 1}, {"~pd.tmp", 0},      {"~pd12345.tmp", 0},
      {"~pd12g4.tmp", 0},  {"~pd12.tmpx", 0},  {"~pk12.tmp", 0},   {"x~pd12.tmp", 0},   {"~pd30", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_file_name(c.name, "~pd"), c.matches) << c.name;
  EXPECT_EQ(is_temporary_file_name("sfxA100.tmp", "sfx"), 1);
}

}  // namespace
