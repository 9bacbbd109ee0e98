// The switches of an unattended install: which words are switches, their
// values, and how they meet the continuation run's "-s ".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/command_line.h"

namespace {

struct Expected {
  const char* arguments;
  int quiet, no_restart, folder_first, help;
  const char* folder;        // null: not given
  const char* log;           // null: not given
  const char* wrong;         // null: none
  const char* continuation;  // null: a normal run
};

void expect(const Expected& e) {
  CommandLine c;
  read_command_line(e.arguments, &c);
  SCOPED_TRACE(e.arguments);
  EXPECT_EQ(c.quiet, e.quiet);
  EXPECT_EQ(c.no_restart, e.no_restart);
  EXPECT_EQ(c.folder_first, e.folder_first);
  EXPECT_EQ(c.help, e.help);
  EXPECT_EQ(c.folder_given, e.folder != nullptr);
  EXPECT_STREQ(c.folder, e.folder != nullptr ? e.folder : "");
  EXPECT_EQ(c.log_given, e.log != nullptr);
  EXPECT_STREQ(c.log_path, e.log != nullptr ? e.log : "");
  EXPECT_EQ(c.wrong, e.wrong != nullptr);
  EXPECT_STREQ(c.wrong_word, e.wrong != nullptr ? e.wrong : "");
  if (e.continuation == nullptr) {
    EXPECT_EQ(c.continuation, nullptr);
  } else {
    ASSERT_NE(c.continuation, nullptr);
    EXPECT_STREQ(c.continuation, e.continuation);
  }
}

// The habits of NSIS, Inno Setup and the installer service, in either case.
TEST(CommandLineSwitches, QuietFolderRestartAndLog) {
  const Expected cases[] = {
      {"", 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/S", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/s", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/quiet /norestart", 1, 1, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/QN", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/VerySilent /SUPPRESSMSGBOXES /NoRestart", 1, 1, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/SILENT", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"/S /D=C:\\Program Files\\Tool", 1, 0, 0, 0, "C:\\Program Files\\Tool", nullptr, nullptr, nullptr},
      {"/d=C:\\Tool  ", 0, 0, 0, 0, "C:\\Tool", nullptr, nullptr, nullptr},  // trailing blanks go
      {"/DIR=\"C:\\Program Files\\Tool\" /q", 1, 0, 0, 0, "C:\\Program Files\\Tool", nullptr, nullptr, nullptr},
      {"/dir=C:\\Tool /FORCEDIR", 0, 0, 1, 0, "C:\\Tool", nullptr, nullptr, nullptr},
      {"-log C:\\s.log /S", 1, 0, 0, 0, nullptr, "C:\\s.log", nullptr, nullptr},
      {"-LOG \"C:\\a b\\s.log\"", 0, 0, 0, 0, nullptr, "C:\\a b\\s.log", nullptr, nullptr},
      {"/LOG=C:\\s.log", 0, 0, 0, 0, nullptr, "C:\\s.log", nullptr, nullptr},
      {"/log C:\\s.log", 0, 0, 0, 0, nullptr, "C:\\s.log", nullptr, nullptr},
      {"\t/S\t/NORESTART", 1, 1, 0, 0, nullptr, nullptr, nullptr, nullptr},
      // A switch in quotes as a whole, as scripts quote an argument with blanks.
      {"/S \"/D=C:\\Quiet Notes\"", 1, 0, 0, 0, "C:\\Quiet Notes", nullptr, nullptr, nullptr},
      {"\"/DIR=C:\\a -s b\" \"/LOG=C:\\l b.log\" \"/quiet\"", 1, 0, 0, 0, "C:\\a -s b", "C:\\l b.log", nullptr,
       nullptr},
  };
  for (const Expected& e : cases) expect(e);
}

// /? lists the switches; anything else that is no switch is wrong, and the
// first wrong word is kept for the message.
TEST(CommandLineSwitches, HelpAndWrongWords) {
  const Expected cases[] = {
      {"/?", 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr},
      {"/help", 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr},
      {"/H", 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr},
      {"/X", 0, 0, 0, 0, nullptr, nullptr, "/X", nullptr},
      {"/S /silentx", 1, 0, 0, 0, nullptr, nullptr, "/silentx", nullptr},
      {"C:\\Tool", 0, 0, 0, 0, nullptr, nullptr, "C:\\Tool", nullptr},
      {"-S", 0, 0, 0, 0, nullptr, nullptr, "-S", nullptr},  // only '/' starts a switch
      {"-s", 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},  // no blank: a normal run, no wrong switch
      {"/S -s", 1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
      {"-s\t/S -s C:\\p", 1, 0, 0, 0, nullptr, nullptr, nullptr, "C:\\p"},  // a tab is no space
      {"/D=", 0, 0, 0, 0, nullptr, nullptr, "/D=", nullptr},
      {"/DIR=", 0, 0, 0, 0, nullptr, nullptr, "/DIR=", nullptr},
      {"/DIR=\"C:\\a\"b", 0, 0, 0, 0, nullptr, nullptr, "/DIR=\"C:\\a\"b", nullptr},
      {"/LOG=", 0, 0, 0, 0, nullptr, "", "/LOG=", nullptr},
      {"/a /b", 0, 0, 0, 0, nullptr, nullptr, "/a", nullptr},
      {"/D", 0, 0, 0, 0, nullptr, nullptr, "/D", nullptr},
      {"/S -log", 1, 0, 0, 0, nullptr, nullptr, "-log", nullptr},  // a path must follow
  };
  for (const Expected& e : cases) expect(e);
}

// The continuation run's "-s " counts wherever it stands, but inside a
// switch's value: a folder or a log path may hold it.
TEST(CommandLineSwitches, ContinuationRuleAndValuesThatHoldDashS) {
  const Expected cases[] = {
      {"-s C:\\TEMP\\SFX1.TMP", 0, 0, 0, 0, nullptr, nullptr, nullptr, "C:\\TEMP\\SFX1.TMP"},
      {"-log C:\\s.log -s C:\\p", 0, 0, 0, 0, nullptr, "C:\\s.log", nullptr, "C:\\p"},
      {"/S -s C:\\p /D=x", 1, 0, 0, 0, nullptr, nullptr, nullptr, "C:\\p /D=x"},
      {"x-s C:\\p", 0, 0, 0, 0, nullptr, nullptr, nullptr, "C:\\p"},
      {"/S-s C:\\p", 0, 0, 0, 0, nullptr, nullptr, nullptr, "C:\\p"},
      {"/D=C:\\My -s Tools", 0, 0, 0, 0, "C:\\My -s Tools", nullptr, nullptr, nullptr},
      {"/S /D=C:\\x -s y", 1, 0, 0, 0, "C:\\x -s y", nullptr, nullptr, nullptr},
      {"/DIR=\"C:\\My -s Tools\" /S", 1, 0, 0, 0, "C:\\My -s Tools", nullptr, nullptr, nullptr},
      {"-log \"C:\\a -s b.log\"", 0, 0, 0, 0, nullptr, "C:\\a -s b.log", nullptr, nullptr},
      {"/LOG=\"C:\\a -s b.log\" -s C:\\p", 0, 0, 0, 0, nullptr, "C:\\a -s b.log", nullptr, "C:\\p"},
      {"-log -s C:\\p", 0, 0, 0, 0, nullptr, "", nullptr, "C:\\p"},
      {"-log C:\\a-s C:\\p", 0, 0, 0, 0, nullptr, "C:\\a", nullptr, "C:\\p"},
      {"/DIR=C:\\a-s b", 0, 0, 0, 0, nullptr, nullptr, nullptr, "b"},  // unquoted: the rule holds
      {"\"-s \" /S", 1, 0, 0, 0, nullptr, nullptr, "\"-s \"", nullptr},
  };
  for (const Expected& e : cases) expect(e);
  CommandLine c;
  read_command_line(nullptr, &c);
  EXPECT_EQ(c.continuation, nullptr);
}

// Values that do not fit are refused, never cut into another path.
TEST(CommandLineSwitches, LongValuesAndWords) {
  const std::string long_folder = "/D=C:\\" + std::string(300, 'a');
  CommandLine c;
  read_command_line(long_folder.c_str(), &c);
  EXPECT_EQ(c.folder_given, 0);
  EXPECT_STREQ(c.folder, "");
  EXPECT_EQ(c.wrong, 1);
  EXPECT_EQ(std::strlen(c.wrong_word), sizeof c.wrong_word - 1);
  const std::string fits = "/DIR=C:\\" + std::string(path_capacity - 4, 'a');
  read_command_line(fits.c_str(), &c);
  EXPECT_EQ(c.folder_given, 1);
  EXPECT_EQ(std::strlen(c.folder), path_capacity - 1);
  EXPECT_NE(std::strstr(command_line_help(), "/NORESTART"), nullptr);
}

}  // namespace
