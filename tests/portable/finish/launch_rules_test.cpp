/*
 * Tables of inputs and expected results for the rules that decide whether and how a program is
 * started. The condition tests ask on which Windows index, and for which second argument, a
 * condition code lets a program run. The extension and open-command tests take a command line
 * apart without touching any file. The component tests follow one text through its stages: it is
 * split at its bars, the last part is parsed into options, and a command line is put together from
 * program, data file and arguments.
 */
#include "finish/launch_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "base/windows_versions.h"

namespace {

TEST(ProgramConditions, OsConditionTable) {
  // For each condition: the indices 0..9 on which it holds.
  struct Case {
    int32_t condition;
    const char* holds;  // one character per index 0..9
  };
  // Codes 6, 8 and 10 start at index 3 and end at 4, 5 and 6, but 12, 14 and 16 all run on to
  // index 9. Codes outside the list (17, 250, -1) hold everywhere, just as 0 does.
  const Case cases[] = {
      {0, "1111111111"},  {1, "0100000000"},  {2, "0010000000"},  {3, "1110000000"},  {4, "0001000000"},
      {5, "0000100000"},  {6, "0001100000"},  {7, "0000010000"},  {8, "0001110000"},  {9, "0000001000"},
      {10, "0001111000"}, {11, "0000000100"}, {12, "0001111111"}, {13, "0000000010"}, {14, "0001111111"},
      {15, "0000000001"}, {16, "0001111111"}, {17, "1111111111"}, {250, "1111111111"}, {-1, "1111111111"},
  };
  for (const Case& c : cases) {
    std::string got;
    // The answers are gathered into one string, so a failure shows the whole row. It matches only
    // if the loop makes exactly ten steps, one per character of holds.
    for (int32_t index = windows_unknown; index <= windows_10; ++index)
      got += program_os_condition_holds(c.condition, index) ? '1' : '0';
    EXPECT_EQ(got, c.holds) << "condition " << c.condition;
  }
}

// Condition 0 accepts either second argument, 1 needs a 1 there and 2 needs a 0. The unlisted -3
// is refused with 1, whereas an unlisted OS condition holds.
TEST(ProgramConditions, InstallCondition) {
  EXPECT_TRUE(program_install_condition_holds(0, 0));
  EXPECT_TRUE(program_install_condition_holds(0, 1));
  EXPECT_FALSE(program_install_condition_holds(1, 0));
  EXPECT_TRUE(program_install_condition_holds(1, 1));
  EXPECT_TRUE(program_install_condition_holds(2, 0));
  EXPECT_FALSE(program_install_condition_holds(2, 1));
  EXPECT_FALSE(program_install_condition_holds(-3, 1));
}

TEST(LaunchRules, Extensions) {
  struct Case {
    const char* command;
    const char* extension;  // null: none
    int program;
    int web;
  };
  // The extension comes back in the case it was written in, while the two classifiers ignore case:
  // "x.Pif" yields "Pif" and still counts as a program.
  const Case cases[] = {
      {"C:\\App\\tool.EXE", "EXE", 1, 0},
      {"setup.bat", "bat", 1, 0},
      {"x.Pif", "Pif", 1, 0},
      {"a.com", "com", 1, 0},
      {"readme.htm", "htm", 0, 1},
      {"C:\\Doc\\index.HTML", "HTML", 0, 1},
      {"page.php", "php", 0, 1},
      {"notes.txt", "txt", 0, 0},
      {"\"C:\\My.Folder\\tool\"", nullptr, 0, 0},  // a '\' after the dot
      {"tool.exe -x", nullptr, 0, 0},            // a blank after the dot
      {"noext", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const char* extension = command_extension(c.command);
    if (c.extension == nullptr)
      EXPECT_EQ(extension, nullptr) << c.command;
    else
      EXPECT_STREQ(extension, c.extension) << c.command;
    EXPECT_EQ(has_program_extension(c.command), c.program) << c.command;
    EXPECT_EQ(has_web_document_extension(c.command), c.web) << c.command;
  }
}

TEST(LaunchRules, ProgramOfOpenCommand) {
  struct Case {
    const char* command;
    const char* program;  // null: none
  };
  // The result is lower case, without quotes, and ends right after the extension, so "%1" is
  // dropped. Were ".com" looked for before ".exe", the third row would give c:\tools\run.com.
  const Case cases[] = {
      {"\"C:\\Program Files\\Notes\\NOTES.EXE\" \"%1\"", "c:\\program files\\notes\\notes.exe"},
      {"C:\\windows\\notepad.exe %1", "c:\\windows\\notepad.exe"},
      {"C:\\Tools\\run.com.exe %1", "c:\\tools\\run.com.exe"},  // ".exe" is looked for first
      {"C:\\Tools\\old.pif %1", "c:\\tools\\old.pif"},
      {"C:\\Tools\\go.bat", "c:\\tools\\go.bat"},
      {"rundll32 shell32.dll,OpenAs %1", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char out[260];
    const int found = program_of_open_command(c.command, out, sizeof out);
    if (c.program == nullptr) {
      EXPECT_EQ(found, 0) << c.command;
    } else {
      // A failed search must end the test here, because out has no initial value and the next line
      // reads it as a string.
      ASSERT_EQ(found, 1) << c.command;
      EXPECT_STREQ(out, c.program);
    }
  }
  // The path has 14 characters and needs 15 bytes with its NUL. In 8 bytes it is reported as not
  // found instead of being cut.
  char small[8];
  EXPECT_EQ(program_of_open_command("C:\\notepad.exe", small, sizeof small), 0);
}

TEST(ComponentTexts, Options) {
  struct Case {
    const char* options;
    int ok;
    const char* arguments;
    int32_t show, batch, wait;
  };
  // The order is arguments, show, batch, wait, and a value counts only when a bar closes it: in
  // "-q|7" the 7 is left out and show stays 5. A number of twenty digits refuses the whole text.
  const Case cases[] = {
      {"-q|3|1|1|", 1, "-q", 3, 1, 1},
      {"", 1, "", 5, 0, 0},
      {"-q", 1, "", 5, 0, 0},  // no bar: the defaults
      {"-q|7", 1, "-q", 5, 0, 0},
      {"-a -b|0|", 1, "-a -b", 0, 0, 0},
      {"|||1|", 1, "", 5, 0, 1},  // empty numbers keep their defaults
      {"x|12345678901234567890|0|0|", 0, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ComponentOptions options;
    ASSERT_EQ(parse_component_options(c.options, &options), c.ok) << c.options;
    if (!c.ok) continue;
    EXPECT_STREQ(options.arguments, c.arguments) << c.options;
    EXPECT_EQ(options.show, c.show) << c.options;
    EXPECT_EQ(options.batch, c.batch) << c.options;
    EXPECT_EQ(options.wait, c.wait) << c.options;
  }
  // Arguments too long for the structure are refused, not shortened.
  ComponentOptions options;
  EXPECT_EQ(parse_component_options((std::string(300, 'a') + "|").c_str(), &options), 0);
}

// Copies by length, since a span marks a piece inside a longer text and need not end in a NUL.
std::string text_of(const TextSpan& span) { return std::string(span.text, span.length); }

TEST(ComponentTexts, Splits) {
  TextSpan marker, icon, program, data, options;
  ASSERT_TRUE(split_component_icon("1|<ProgramFiles>\\App\\app.ico", &marker, &icon));
  EXPECT_EQ(text_of(marker), "1");
  EXPECT_EQ(text_of(icon), "<ProgramFiles>\\App\\app.ico");
  EXPECT_FALSE(split_component_icon("no bar", &marker, &icon));

  // The second field, "x", is skipped and has no span. The options keep all their remaining bars,
  // which is the form parse_component_options reads.
  ASSERT_TRUE(split_component_program("|x|tool.exe|data.txt|-q|1|0|0|", &marker, &program, &data, &options));
  EXPECT_EQ(text_of(marker), "");
  EXPECT_EQ(text_of(program), "tool.exe");
  EXPECT_EQ(text_of(data), "data.txt");
  EXPECT_EQ(text_of(options), "-q|1|0|0|");
  EXPECT_FALSE(split_component_program("e|x|tool.exe", &marker, &program, &data, &options));
}

TEST(ComponentTexts, Command) {
  struct Case {
    const char* program;
    const char* data;
    const char* arguments;
    const char* command;
  };
  const Case cases[] = {
      {"C:\\A\\a.exe", "", "", "\"C:\\A\\a.exe\""},
      {"C:\\A\\a.exe", "", "-q", "\"C:\\A\\a.exe\""},  // arguments need a data file
      {"C:\\A\\a.exe", "C:\\D\\d.txt", "", "\"C:\\A\\a.exe\" \"C:\\D\\d.txt\""},
      {"C:\\A\\a.exe", "C:\\D\\d.txt", "-q", "\"C:\\A\\a.exe\" \"C:\\D\\d.txt\" -q"},
  };
  for (const Case& c : cases) {
    char out[780];
    ASSERT_TRUE(component_command(c.program, c.data, c.arguments, out, sizeof out));
    EXPECT_STREQ(out, c.command);
  }
  // The quoted path takes 12 characters and a NUL, 13 bytes in all. On failure the buffer is left
  // as an empty string, not as half a command.
  char small[10];
  EXPECT_FALSE(component_command("C:\\A\\a.exe", "", "", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
