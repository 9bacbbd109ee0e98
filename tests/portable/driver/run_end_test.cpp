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
    const char* continuation;  // the continuation run's path; null: a normal run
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
    CommandLine line;
    read_command_line(c.line, &line);
    EXPECT_EQ(line.log_given, c.found) << c.line;
    EXPECT_STREQ(line.log_path, c.path) << c.line;
    if (c.continuation == nullptr) {
      EXPECT_EQ(line.continuation, nullptr) << c.line;
    } else {
      ASSERT_NE(line.continuation, nullptr) << c.line;
      EXPECT_STREQ(line.continuation, c.continuation) << c.line;
    }
  }
}

TEST(CommandLine, LogPathThatDoesNotFitIsNoPath) {
  const std::string text = "-log " + std::string(300, 'a') + " -s C:\\p.dat";
  CommandLine line;
  read_command_line(text.c_str(), &line);
  EXPECT_EQ(line.log_given, 1);
  EXPECT_STREQ(line.log_path, "");  // never a cut path, which would name another file
  ASSERT_NE(line.continuation, nullptr);
  EXPECT_STREQ(line.continuation, "C:\\p.dat");
  // 259 characters fit a 260-character buffer.
  const std::string fits = "-log " + std::string(259, 'b');
  read_command_line(fits.c_str(), &line);
  EXPECT_EQ(std::strlen(line.log_path), 259u);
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

// With the quiet switch the stub's codes become those of the platform's
// installer service, which deployment tools read.
TEST(ExitCode, QuietRunsEndWithTheInstallerServicesCodes) {
  struct Case {
    uint32_t code;
    int restart_started;
    uint32_t quiet;
  };
  const Case cases[] = {
      {exit_code_completed, 0, 0},
      {exit_code_restart_required, 0, 3010},
      {exit_code_cancelled, 0, 1602},
      {exit_code_failed, 0, 1603},
      {exit_code_stopped, 0, 1603},  // a stop before the install is a failure there
      {exit_code_restart_refused, 0, 1603},
      {exit_code_stopped, 1, 1641},  // ended at once after starting the restart
      {exit_code_completed, 1, 1641},
  };
  for (const Case& c : cases) EXPECT_EQ(quiet_exit_code(c.code, c.restart_started), c.quiet) << c.code;
}

}  // namespace
