// Rules of the run's start: which command lines start the continuation run,
// and the name of the dated run folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/run_folder_name.h"

namespace {

// The arguments as the system's start-up code hands them to a program:
// the program's name, quoted in parts or not, and the blanks after it go.
TEST(CommandLine, ArgumentsFollowTheProgramsName) {
  struct Case {
    const char* line;
    const char* arguments;
  };
  const Case cases[] = {
      {"setup.exe", ""},
      {"setup.exe -s C:\\t.tmp", "-s C:\\t.tmp"},
      {"\"C:\\Program Files\\setup.exe\"  \t-log x", "-log x"},
      {"C:\\\"My Files\"\\setup.exe /q", "/q"},
      {"\"C:\\no end quote -s x", ""},
      {"setup.exe   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(command_arguments(c.line), c.arguments) << c.line;
}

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
