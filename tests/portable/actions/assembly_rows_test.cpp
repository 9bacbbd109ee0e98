/*
 * Checks the command lines built for one assembly entry on install and on undo, and the reader
 * that takes such entries out of a '|'-separated list. No tool is started: commands_for and
 * undo_for pass an entry to its builder and return the lines as a vector, so one comparison covers
 * their text, number and order. The list tests call the reader again and again on one buffer, and
 * the cursor carries the position from call to call.
 */
#include "actions/assembly_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* fw = "C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727";

// The expectations below give the flags their meaning: 0x4 is regasm, 0x1 the cache helper, 0x2
// ngen and 0x8 installutil. 0x1000 adds /codebase to regasm and 0x2000 adds /f to the helper.
std::vector<std::string> commands_for(const char* path, const char* second, uint32_t flags,
                                      const char* helper = "C:\\temp\\gac1.exe") {
  AssemblyEntry entry = {path, second, flags};
  AssemblyCommands out;
  // A result of 1 doesn't mean that there is a line to run: flags 0x3000 give 1 with a count of 0.
  EXPECT_EQ(build_assembly_commands(&entry, fw, helper, &out), 1);
  return std::vector<std::string>(out.line, out.line + out.count);
}

TEST(AssemblyCommands, ToolsInOrderWithTheirOptions) {
  using V = std::vector<std::string>;
  const std::string regasm = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe\" ";
  const std::string ngen = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\ngen.exe\" install ";
  const std::string util = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\installutil.exe\" /LogFile= ";
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A, Version=1.0", 0x5),
            (V{regasm + "\"C:\\App\\a.dll\" /silent", "C:\\temp\\gac1.exe /i \"C:\\App\\a.dll\""}));
  // With the cache, ngen compiles the cache name; without, the path.
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A, Version=1.0", 0x3),
            (V{"C:\\temp\\gac1.exe /i \"C:\\App\\a.dll\"", ngen + "\"A, Version=1.0\" /silent"}));
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A", 0x2), (V{ngen + "\"C:\\App\\a.dll\" /silent"}));
  // Together 0x300D: regasm with its option, the helper with its option, and installutil. ngen is
  // left out because 0x2 is not set.
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A", 0x1004 | 0x2001 | 0x8),
            (V{regasm + "\"C:\\App\\a.dll\" /silent /codebase", "C:\\temp\\gac1.exe /i \"C:\\App\\a.dll\" /f",
               util + "\"C:\\App\\a.dll\""}));
  // Option bits without their tool bits add nothing.
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A", 0x3000), V{});
  // No helper (none carried, or its unpacking failed): no cache step.
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A", 0x5, nullptr), (V{regasm + "\"C:\\App\\a.dll\" /silent"}));
  // An empty helper path counts like a null one, so the only step asked for disappears.
  EXPECT_EQ(commands_for("C:\\App\\a.dll", "A", 0x1, ""), V{});
}

std::vector<std::string> undo_for(const char* path, const char* second, uint32_t flags,
                                  const char* framework = fw, const char* helper = "C:\\App\\uninst.gac.exe") {
  AssemblyEntry entry = {path, second, flags};
  AssemblyCommands out;
  EXPECT_EQ(build_assembly_undo_commands(&entry, framework, helper, &out), 1);
  return std::vector<std::string>(out.line, out.line + out.count);
}

TEST(AssemblyCommands, UndoRunsTheSameToolsBackwards) {
  using V = std::vector<std::string>;
  const std::string regasm = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe\" /u ";
  const std::string ngen = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\ngen.exe\" uninstall ";
  const std::string util = "\"C:\\windows\\Microsoft.NET\\Framework\\v2.0.50727\\installutil.exe\" /u /LogFile= ";
  // The undo lines quote the helper's path, which the install lines leave bare.
  const std::string helper = "\"C:\\App\\uninst.gac.exe\" /u ";
  // All four tools, last one first. The helper now gets the cache name, where the install line
  // gave it the file's path.
  EXPECT_EQ(undo_for("C:\\App\\a.dll", "A, Version=1.0", 0xF),
            (V{util + "\"C:\\App\\a.dll\"", ngen + "\"A, Version=1.0\" /silent", helper + "\"A, Version=1.0\"",
               regasm + "\"C:\\App\\a.dll\" /silent"}));
  // Native images of an assembly outside the cache are named by its path.
  EXPECT_EQ(undo_for("C:\\App\\a.dll", "A", 0x2), (V{ngen + "\"C:\\App\\a.dll\" /silent"}));
  // Without a cache name the cache knows the assembly by its file name.
  EXPECT_EQ(undo_for("C:\\App\\My.Lib.dll", "", 0x3),
            (V{ngen + "\"C:\\App\\My.Lib.dll\" /silent", helper + "\"My.Lib\""}));
  // No Framework left: only the helper; no helper kept: only the Framework's tools.
  EXPECT_EQ(undo_for("C:\\App\\a.dll", "A", 0x7, ""), (V{helper + "\"A\""}));
  EXPECT_EQ(undo_for("C:\\App\\a.dll", "A", 0x5, fw, nullptr), (V{regasm + "\"C:\\App\\a.dll\" /silent"}));
  std::string path(1100, 'p');
  AssemblyEntry entry = {path.c_str(), "A", 0xF};
  AssemblyCommands out;
  // The helper's line holds only the short name "A" and would fit, but one overlong line drops the
  // whole set, so that an undo is never half listed.
  EXPECT_EQ(build_assembly_undo_commands(&entry, fw, "h.exe", &out), 0);
  EXPECT_EQ(out.count, 0);
}

TEST(AssemblyCommands, OverlongLineStartsNothing) {
  std::string path(1100, 'p');
  AssemblyEntry entry = {path.c_str(), "A", 0xF};
  AssemblyCommands out;
  EXPECT_EQ(build_assembly_commands(&entry, fw, "h.exe", &out), 0);
  EXPECT_EQ(out.count, 0);
}

TEST(AssemblyList, EntriesOfThreeFieldsEmptyFieldsSkipped) {
  // The reader takes a char**, so the list has to be a writable string and not a literal.
  std::string list = "C:\\a.dll|A|5|C:\\b.dll|B|65538|";
  char* cursor = list.data();
  AssemblyEntry e;
  ASSERT_EQ(next_assembly_entry(&cursor, &e), 1);
  EXPECT_STREQ(e.path, "C:\\a.dll");
  EXPECT_STREQ(e.second_text, "A");
  EXPECT_EQ(e.flags, 5u);
  ASSERT_EQ(next_assembly_entry(&cursor, &e), 1);
  EXPECT_STREQ(e.path, "C:\\b.dll");
  // 65538 is 65536 + 2, so flags above the low 16 bits must survive the reading.
  EXPECT_EQ(e.flags, 0x10002u);
  EXPECT_EQ(next_assembly_entry(&cursor, &e), 0);
  // Asking again at the end still gives 0 and doesn't run past the buffer.
  EXPECT_EQ(next_assembly_entry(&cursor, &e), 0);

  // An empty second text shifts the fields: the flags become the next path.
  list = "C:\\a.dll||4|C:\\b.dll|B|4|";
  // Assigning to the list may move its buffer, so the cursor is taken afresh each time.
  cursor = list.data();
  ASSERT_EQ(next_assembly_entry(&cursor, &e), 1);
  EXPECT_STREQ(e.second_text, "4");
  EXPECT_EQ(e.flags, 0u);  // "C:\b.dll" read as a number
  // Only "B" and "4" are left, one field short of an entry. That is -1, while 0 is kept for a list
  // that ends cleanly.
  EXPECT_EQ(next_assembly_entry(&cursor, &e), -1);

  // A missing third field, or a trailing text without its bar.
  for (const char* text : {"C:\\a.dll|A|", "C:\\a.dll|", "C:\\a.dll|A"}) {
    list = text;
    cursor = list.data();
    EXPECT_EQ(next_assembly_entry(&cursor, &e), -1) << text;
  }
  list = "";
  cursor = list.data();
  EXPECT_EQ(next_assembly_entry(&cursor, &e), 0);
}

TEST(AssemblyList, FrameworkVersionsInOrder) {
  EXPECT_STREQ(framework_versions[0], "v2.0.50727");
  EXPECT_STREQ(framework_versions[1], "v1.1.4322");
  EXPECT_STREQ(framework_versions[2], "v1.0.3705");
}

}  // namespace
