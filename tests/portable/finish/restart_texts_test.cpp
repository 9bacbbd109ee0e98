/*
 * Checks two builders of text for work left until after the installer has ended. The first puts a
 * rename line into the text of a wininit file and must leave the other lines as they are; the
 * second writes a batch file that deletes a program and then itself.
 */
#include "finish/restart_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/portable/byte_buffer_string.h"

namespace {

TEST(Wininit, RenameLineGoesToTheTopOfItsSection) {
  const char* line = "C:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_";
  struct Case {
    const char* name;
    const char* old_text;  // null: no file
    const char* expected;
  };
  // The header is found in any case but written back as "[rename]". The new line goes directly
  // below it, ahead of older entries. A last line without a line end gets one only if the section
  // has to be added after it.
  const Case cases[] = {
      {"no file", nullptr, "[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\n"},
      {"section alone", "[rename]\r\nC:\\OLD.DLL=C:\\OLD.DL_\r\n",
       "[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\nC:\\OLD.DLL=C:\\OLD.DL_\r\n"},
      {"other section before, kept byte for byte", "; note \t\r\n[Other]\nKey = Value  \r\n[rename]\r\nNUL=C:\\X.TMP\r\n",
       "; note \t\r\n[Other]\nKey = Value  \r\n[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\nNUL=C:\\X.TMP\r\n"},
      {"other section after", "[Rename]\r\nA=B\r\n[After]\r\nX=1",
       "[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\nA=B\r\n[After]\r\nX=1"},
      {"no section: added at the end", "[Other]\r\nKey=1",
       "[Other]\r\nKey=1\r\n[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\n"},
      {"empty file", "", "[rename]\r\nC:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_\r\n"},
  };
  for (const Case& c : cases) {
    ByteBuffer out{};
    // A std::string cannot be made from null, so the length comes from an empty one while the null
    // itself is still passed on.
    const std::string old_text = c.old_text != nullptr ? c.old_text : "";
    ASSERT_TRUE(wininit_with_rename_line(c.old_text, old_text.size(), line, &out)) << c.name;
    EXPECT_EQ(take_byte_buffer(&out), c.expected) << c.name;
  }
  // A long line (over 256 characters) stays whole.
  const std::string long_line = "[Other]\r\n" + std::string(400, 'k') + "\r\n";
  ByteBuffer out{};
  ASSERT_TRUE(wininit_with_rename_line(long_line.c_str(), long_line.size(), "A=B", &out));
  EXPECT_EQ(take_byte_buffer(&out), long_line + "[rename]\r\nA=B\r\n");
  // Without a line only the section header is written.
  ASSERT_TRUE(wininit_with_rename_line(nullptr, 0, nullptr, &out));
  EXPECT_EQ(take_byte_buffer(&out), "[rename]\r\n");
}

TEST(SelfDeleteBatch, FourLines) {
  char text[512];
  ASSERT_TRUE(self_delete_batch_text("C:\\T\\setup.exe", "C:\\T\\pdr1.bat", text, sizeof text));
  // The jump back repeats the deletion for as long as the program file exists. The batch file
  // deletes itself last, since nothing can be read from it afterwards.
  EXPECT_STREQ(text,
               ":Repeat\r\ndel \"C:\\T\\setup.exe\"\r\nif exist \"C:\\T\\setup.exe\" goto Repeat\r\n"
               "del \"C:\\T\\pdr1.bat\"");
  // The first two lines already take 31 bytes, so 40 end within the third.
  char small[40];
  EXPECT_FALSE(self_delete_batch_text("C:\\T\\setup.exe", "C:\\T\\pdr1.bat", small, sizeof small));
}

}  // namespace
