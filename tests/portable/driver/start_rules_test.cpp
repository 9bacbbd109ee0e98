// Rules of the run's start: which command lines start the continuation run,
// and the name of the dated run folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/run_folder_name.h"

namespace {

TEST(CommandLine, DashSAndABlankStartTheContinuationRun) {
  struct Case {
    const char* line;
    const char* path;  // null: a normal run
  };
  const Case cases[] = {
      {"-s C:\\Windows\\Temp\\pending.dat", "C:\\Windows\\Temp\\pending.dat"},
      {"-s \"C:\\a b\\p.dat\"", "\"C:\\a b\\p.dat\""},
      {"/q -s C:\\p.dat", "C:\\p.dat"},   // anywhere on the line
      {"-s ", ""},                          // the blank is enough
      {"-s  C:\\p", " C:\\p"},              // everything after the first blank
      {"x-s C:\\p", "C:\\p"},
      {"-s", nullptr},                      // no blank: a normal run
      {"-sC:\\p", nullptr},
      {"-S C:\\p", nullptr},                // the switch is lower case
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* path = continuation_path(c.line);
    if (c.path == nullptr) {
      EXPECT_EQ(path, nullptr) << c.line;
    } else {
      ASSERT_NE(path, nullptr) << c.line;
      EXPECT_STREQ(path, c.path) << c.line;
    }
  }
  EXPECT_EQ(continuation_path(nullptr), nullptr);
}

TEST(RunFolderName, DateAndTimeWithFixedWidths) {
  char name[32];
  EXPECT_EQ(run_folder_name(RunTime{2026, 1, 2, 3, 4, 5}, name, sizeof name), 19u);
  EXPECT_STREQ(name, "2026-01-02_03-04-05");
  run_folder_name(RunTime{1999, 12, 31, 23, 59, 59}, name, sizeof name);
  EXPECT_STREQ(name, "1999-12-31_23-59-59");
  // A small buffer gets a cut name, never an overrun.
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(run_folder_name(RunTime{2026, 1, 2, 3, 4, 5}, small, sizeof small), 7u);
  EXPECT_STREQ(small, "2026-01");
}

}  // namespace
