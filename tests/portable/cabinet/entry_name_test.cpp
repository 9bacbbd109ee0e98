// Names taken from cabinet entries before a file is written under them.
#include <gtest/gtest.h>

#include "cabinet/entry_name.h"

namespace {

struct NameCase {
  const char* name;
  int safe;
};

TEST(EntryName, OnlyPlainRelativePathsAreSafe) {
  const NameCase cases[] = {
      {"readme.txt", 1},
      {"bin\\tool.exe", 1},
      {"bin/tool.exe", 1},
      {"a\\b\\c\\d.dll", 1},
      {".hidden", 1},
      {"a.", 1},             // one dot: the folder itself at worst, never its parent
      {"a\\.\\b", 1},
      {"..a", 1},
      {"a..b", 1},
      {"a\\..b\\c", 1},
      {"", 0},
      {"\\windows\\system.ini", 0},
      {"/etc/passwd", 0},
      {"\\\\server\\share\\x", 0},
      {"c:\\boot.ini", 0},
      {"c:boot.ini", 0},
      {"a:b", 0},            // alternate data stream
      {"file.txt:stream", 0},
      {"..", 0},
      {"..\\x", 0},
      {"../x", 0},
      {"a\\..\\b", 0},
      {"a/../b", 0},
      {"a\\..", 0},
      {"...", 0},
      {".. ", 0},
      {" ..", 0},
      {". .", 0},
      {"a\\...\\b", 0},
      {"a\\.. \\b", 0},
  };
  for (const NameCase& c : cases) EXPECT_EQ(is_safe_entry_name(c.name), c.safe) << '"' << c.name << '"';
  EXPECT_EQ(is_safe_entry_name(nullptr), 0);
}

}  // namespace
