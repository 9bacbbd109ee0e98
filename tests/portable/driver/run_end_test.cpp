// How a run ends: the run log's command-line option beside the continuation
// run's "-s ", and the exit code decided from what the run reached.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"
#include "driver/exit_code.h"

namespace {

TEST(CommandLine, LogOptionLeavesTheContinuationRuleToTheRest) {
  struct Case {
    const char* line;
    int found;
    const char* path;          // the log's path
    const char* continuation;  // what the continuation rule sees in the rest; null: a normal run
  };
  const Case cases[] = {
      {"-log C:\\setup.log", 1, "C:\\setup.log", nullptr},
      {"-log \"C:\\a b\\setup.log\"", 1, "C:\\a b\\setup.log", nullptr},
      {"/q -log C:\\l.txt", 1, "C:\\l.txt", nullptr},
      {"-log\tC:\\l.txt", 1, "C:\\l.txt", nullptr},
      {"-log C:\\l.txt -s C:\\p.dat", 1, "C:\\l.txt", "C:\\p.dat"},
      {"-log \"C:\\x -s y\\l.txt\" -s C:\\p.dat", 1, "C:\\x -s y\\l.txt", "C:\\p.dat"},  // quoted: the log's
      {"-log \"C:\\x -s y\\l.txt\"", 1, "C:\\x -s y\\l.txt", nullptr},
      // A plain path ends where a "-s " starts: the switch stays the continuation run's.
      {"-log -s C:\\p.dat", 1, "", "C:\\p.dat"},
      {"-log C:\\x-s C:\\p.dat", 1, "C:\\x", "C:\\p.dat"},
      // After "-s " everything is the pending-operations file's path.
      {"-s C:\\p.dat -log C:\\l.txt", 0, "", "C:\\p.dat -log C:\\l.txt"},
      {"-s -log C:\\l.txt", 0, "", "-log C:\\l.txt"},
      // Not the option: no word of its own, no blank after it.
      {"x-log C:\\l.txt", 0, "", nullptr},
      {"-logfile C:\\l.txt", 0, "", nullptr},
      {"-log", 0, "", nullptr},
      {"-log ", 1, "", nullptr},
      {"-log \"C:\\open", 1, "C:\\open", nullptr},
      {"", 0, "", nullptr},
  };
  for (const Case& c : cases) {
    char path[260];
    std::memset(path, 'x', sizeof path);
    int found = -1;
    const char* rest = read_log_option(c.line, path, sizeof path, &found);
    EXPECT_EQ(found, c.found) << c.line;
    EXPECT_STREQ(path, c.path) << c.line;
    const char* pending = continuation_path(rest);
    if (c.continuation == nullptr) {
      EXPECT_EQ(pending, nullptr) << c.line;
    } else {
      ASSERT_NE(pending, nullptr) << c.line;
      EXPECT_STREQ(pending, c.continuation) << c.line;
    }
    // Without the option the continuation rule sees the whole line.
    if (!c.found) EXPECT_EQ(rest, c.line) << c.line;
  }
  int found = 1;
  EXPECT_EQ(read_log_option(nullptr, nullptr, 0, &found), nullptr);
  EXPECT_EQ(found, 0);
}

TEST(CommandLine, LogPathThatDoesNotFitIsNoPath) {
  const std::string line = "-log " + std::string(300, 'a') + " -s C:\\p.dat";
  char path[260];
  int found = 0;
  const char* rest = read_log_option(line.c_str(), path, sizeof path, &found);
  EXPECT_EQ(found, 1);
  EXPECT_STREQ(path, "");  // never a cut path, which would name another file
  ASSERT_NE(continuation_path(rest), nullptr);
  EXPECT_STREQ(continuation_path(rest), "C:\\p.dat");
  // 259 characters fit a 260-character buffer.
  const std::string fits = "-log " + std::string(259, 'b');
  read_log_option(fits.c_str(), path, sizeof path, &found);
  EXPECT_EQ(std::strlen(path), 259u);
}

TEST(ExitCode, FromWhatTheRunReached) {
  struct Case {
    RunEnd end;
    uint32_t code;
    const char* what;
  };
  //             internal component done restart left cancel stopped started
  const Case cases[] = {
      {{0, 0, 1, 0, 0, 0}, 1, "installed"},
      {{0, 0, 1, 1, 0, 0}, 3010, "installed, restart pending and not started"},
      {{0, 0, 1, 0, 0, 1}, 1, "installed; a cancel after the files changes nothing"},
      {{0, 0, 0, 0, 0, 0}, 1603, "the install failed"},
      {{0, 0, 0, 0, 0, 1}, 1602, "cancelled"},
      {{0, 0, 0, 0, 1, 0}, 1604, "left at the restart question"},
      {{0, 0, 0, 0, 1, 1}, 1604, "left at the restart question with a cancel answer"},
      {{1, 0, 0, 0, 0, 0}, 1603, "internal error"},
      {{1, 0, 1, 0, 0, 0}, 1603, "internal error after the install"},
      {{1, 0, 0, 0, 0, 1}, 1603, "internal error beats a cancel"},
      {{0, 1, 0, 0, 0, 0}, 1, "component menu"},
      {{0, 1, 0, 0, 0, 1}, 1602, "component menu cancelled"},
      {{1, 1, 0, 0, 0, 0}, 1603, "component menu with an internal error"},
      {{0, 0, 0, 0, 0, 0, 1, 0}, 0, "stopped before it began"},
      {{1, 0, 0, 0, 0, 1, 1, 0}, 0, "stopped after an early internal error or a cancel"},
      {{0, 0, 1, 1, 0, 0, 0, 1}, 0, "a restart was started"},
      {{1, 0, 1, 1, 0, 0, 0, 1}, 0, "a restart was started after an internal error"},
  };
  for (const Case& c : cases) EXPECT_EQ(run_exit_code(&c.end), c.code) << c.what;
  EXPECT_EQ(continuation_exit_code(1), 1u);
  EXPECT_EQ(continuation_exit_code(0), 1603u);
}

}  // namespace
