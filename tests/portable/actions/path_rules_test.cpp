/*
 * Covers the expansion of a path inside its own buffer and the merging of folders into a system
 * path value. The first cases go through expand, which gives the text a buffer of full capacity; a
 * smaller one shows the refusal. The table cases feed build_system_path and compare the value
 * together with its changed and expandable marks. Both parts resolve tokens through fake_expand.
 */
#include "actions/path_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_tokens.h"
#include "tests/portable/byte_buffer_string.h"

namespace {

std::string expand(const char* text, int* flag = nullptr) {
  char buffer[expand_path_capacity];
  std::strncpy(buffer, text, sizeof buffer - 1);
  // strncpy writes no NUL when the text fills the space it was given.
  buffer[sizeof buffer - 1] = '\0';
  EXPECT_EQ(expand_path_text(buffer, sizeof buffer, fake_expand, nullptr, flag, no_lead_bytes), 1);
  return buffer;
}

TEST(ExpandPath, InPlace) {
  EXPECT_EQ(expand("<ProgramFiles>\\Sample"), "C:\\Program Files\\Sample");
  EXPECT_EQ(expand("<ProgramFiles>"), "C:\\Program Files\\");
  EXPECT_EQ(expand("<Temp>\\x"), "C:\\work\\x");
  EXPECT_EQ(expand("<Temp>"), "C:\\work\\");
  EXPECT_EQ(expand("C:\\plain"), "C:\\plain");
  EXPECT_EQ(expand("<open"), "<open");
  EXPECT_EQ(expand("x;<ProgramFiles>\\a"), "x;C:\\Program Files\\a");
  int flag = 0;
  EXPECT_EQ(expand("<Sys64>\\drivers", &flag), "C:\\windows\\system32\\drivers");
  EXPECT_EQ(flag, 1);

  // The text needs 19 bytes with its NUL and fits; "C:\Program Files\Abc" needs 21 and does not.
  char small[20] = "<ProgramFiles>\\Abc";
  EXPECT_EQ(expand_path_text(small, sizeof small, fake_expand, nullptr, nullptr, no_lead_bytes), 0);
  EXPECT_STREQ(small, "<ProgramFiles>\\Abc");  // too long: unchanged
}

struct PathCase {
  const char* what;
  const char* old_value;
  const char* entries;
  // 0 puts new folders in front; the other values used here, 1 and 7, put them at the end.
  int mode;
  const char* value;
  int changed;
  // 1 when the old value or an entry contains '%'.
  int expandable;
};

TEST(SystemPath, NewValue) {
  // Presence is checked against the old value, so a folder listed twice is added twice. Appending
  // leaves a ';' after the last folder even when nothing was added, so changed, and not a
  // comparison of the texts, tells whether a folder is new.
  const PathCase cases[] = {
      {"after", "C:\\Windows;C:\\Tools", "C:\\Sample", 1, "C:\\Windows;C:\\Tools;C:\\Sample;", 1, 0},
      {"before", "C:\\Windows;C:\\Tools", "C:\\Sample", 0, "C:\\Sample;C:\\Windows;C:\\Tools", 1, 0},
      {"present in any case", "C:\\Windows;C:\\Tools", "c:\\tools", 1, "C:\\Windows;C:\\Tools;", 0, 0},
      {"inside a longer folder is not present", "C:\\App2;C:\\X", "C:\\App", 0, "C:\\App;C:\\App2;C:\\X", 1, 0},
      {"listed twice, added twice", "C:\\W", "C:\\S;C:\\S", 1, "C:\\W;C:\\S;C:\\S;", 1, 0},
      {"token alone", "C:\\W;", "<ProgramFiles>", 1, "C:\\W;C:\\Program Files\\;", 1, 0},
      {"old value with %", "%SystemRoot%;C:\\W", "C:\\S", 1, "%SystemRoot%;C:\\W;C:\\S;", 1, 1},
      {"entry with %", "C:\\W", "%ProgramFiles%\\S", 0, "%ProgramFiles%\\S;C:\\W", 1, 1},
      {"no old value", nullptr, "C:\\S;<ProgramFiles>\\B", 1, "C:\\S;C:\\Program Files\\B;", 1, 0},
      {"empty old value", "", "C:\\S", 1, "C:\\S;", 1, 0},
      {"other modes keep the old value", "C:\\W", "C:\\S", 7, "C:\\W;C:\\S;", 1, 0},
      {"empty entries skipped", "C:\\W", ";C:\\S;;", 1, "C:\\W;C:\\S;", 1, 0},
      {"last folder present at the end", "C:\\A;C:\\B", "C:\\B;c:\\a", 0, "C:\\A;C:\\B", 0, 0},
  };
  for (const PathCase& c : cases) {
    SystemPathUpdate u = build_system_path(c.old_value, c.entries, c.mode, fake_expand, nullptr, no_lead_bytes);
    EXPECT_EQ(u.value.failed, 0) << c.what;
    EXPECT_EQ(take_byte_buffer(&u.value), c.value) << c.what;
    EXPECT_EQ(u.changed, c.changed) << c.what;
    EXPECT_EQ(u.expandable, c.expandable) << c.what;
  }
}

}  // namespace
