/*
 * Checks the decisions an uninstall rests on: which recorded paths and registry keys it may act
 * on, what its command line asks for, in which order the kinds of entries are undone, and what is
 * left of a search path. The functions are called directly with literal input, and both the result
 * and the text or bytes they fill in are compared. Bad input is reported through a verdict, false
 * or -1, so many cases exist to prove a refusal. The tests share no state and can run in any
 * order.
 */
#include "uninstall/uninstall_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The verdict names the reason for a refusal, so a path that is turned down for the wrong reason
// fails as well.
struct PathCase {
  const char* path;
  PathVerdict verdict;
};

TEST(UninstallRules, RecordPathsOutsideTheInstallAreRefused) {
  const PathCase cases[] = {
      {"C:\\Program Files\\Sample\\app.exe", path_accepted},
      {"c:\\Program Files\\Sample", path_accepted},
      {"D:\\Apps\\Sample\\app.exe", path_accepted},
      {"E:\\Apps\\app.exe", path_other_drive},
      {"Z:\\tmp\\victim", path_other_drive},
      {"C:\\Program Files\\Sample\\..\\..\\Windows\\system.ini", path_bad_component},
      {"C:\\Program Files\\.\\app.exe", path_bad_component},
      {"C:\\Program Files\\Sample.\\app.exe", path_bad_component},
      {"C:\\Program Files\\Sample \\app.exe", path_bad_component},
      {"C:\\Program Files\\\\app.exe", path_bad_component},
      {"C:\\Program Files\\Sample\\", path_bad_component},
      {"C:\\app.exe:stream", path_bad_character},
      {"C:\\Program Files/Sample", path_bad_character},
      {"C:\\Program Files\\*.*", path_bad_character},
      {"C:\\Program Files\\a\tb", path_bad_character},
      {"Program Files\\app.exe", path_not_full},
      {"\\\\server\\share\\app.exe", path_not_full},
      {"\\\\?\\C:\\app.exe", path_not_full},
      {"C:app.exe", path_not_full},
      {"C:\\", path_not_full},
      {"", path_not_full},
  };
  // "CD" lists the drive letters that are accepted, and "c:" passes too, so case does not matter.
  // A component is bad when it is empty, "." or "..", or ends in a dot or blank: Windows drops
  // such endings, so "Sample." would reach the folder "Sample". A bare "C:\" counts as not full
  // because nothing follows the root.
  for (const PathCase& c : cases)
    EXPECT_EQ(check_record_path(c.path, std::strlen(c.path), "CD"), c.verdict) << c.path;
}

TEST(UninstallRules, RegistryEntriesNeverNameARoot) {
  // The last argument is the length of the key in characters, where an escaped backslash counts
  // once: 8 + 1 + 6 gives 15.
  EXPECT_TRUE(registry_entry_acceptable(0x80000002u, "Software\\Sample", 15));
  EXPECT_FALSE(registry_entry_acceptable(0x80000002u, "", 0));
  EXPECT_FALSE(registry_entry_acceptable(0x80000002u, "Software\\..\\System", 18));
  EXPECT_FALSE(registry_entry_acceptable(0x80000002u, "Software\\\\Sample", 16));
  EXPECT_FALSE(registry_entry_acceptable(0x80000002u, "Software\\", 9));
  // "Software" is a well-formed key, so these two refusals come from the root value alone.
  EXPECT_FALSE(registry_entry_acceptable(0x80000004u, "Software", 8));
  EXPECT_FALSE(registry_entry_acceptable(0x12u, "Software", 8));
}

TEST(UninstallRules, CommandLineTakesQuietWordsInAnyCaseAndTheLog) {
  const char* quiet[] = {"/S", "/s", "/quiet", "/QUIET", "/q", "/qn", "/silent", "/VerySilent", "--quiet"};
  for (const char* word : quiet) {
    UninstallOptions o;
    // The quoted program path contains a blank, so the parser has to step over it as one word
    // before it looks for options.
    const std::string line = std::string("\"C:\\Program Files\\S\\uninst.exe\" ") + word;
    ASSERT_TRUE(parse_uninstall_command_line(line.c_str(), &o)) << word;
    EXPECT_EQ(o.quiet, 1) << word;
  }
  UninstallOptions o;
  // Options may start with a dash or a slash, and quotes keep the blank inside the log path.
  // Neither option turns quiet on.
  ASSERT_TRUE(parse_uninstall_command_line("uninst.exe -log \"C:\\my logs\\u.log\" /copy-of C:\\S\\u.exe", &o));
  EXPECT_EQ(o.quiet, 0);
  EXPECT_STREQ(o.log_path, "C:\\my logs\\u.log");
  EXPECT_STREQ(o.copy_of, "C:\\S\\u.exe");
  // The program's own name is never an option, even when it reads like one.
  ASSERT_TRUE(parse_uninstall_command_line("/S", &o));
  EXPECT_EQ(o.quiet, 0);
  // A quote that is never closed and an option without its value make the whole command line fail.
  EXPECT_FALSE(parse_uninstall_command_line("uninst.exe -log \"C:\\open", &o));
  EXPECT_FALSE(parse_uninstall_command_line("uninst.exe -log", &o));
}

TEST(UninstallRules, UndoOrderIsTheInstallsReversedAndCoversEveryKind) {
  bool seen[entry_kind_end] = {};
  for (size_t i = 0; i < uninstall_kind_count; ++i) seen[uninstall_kind_order[i]] = true;
  // A kind left out of the order would never be undone.
  for (int kind = entry_folder; kind < entry_kind_end; ++kind) EXPECT_TRUE(seen[kind]) << kind;
  auto place = [](uint8_t kind) {
    for (size_t i = 0; i < uninstall_kind_count; ++i)
      if (uninstall_kind_order[i] == kind) return i;
    // A missing kind is placed behind all others. On the right of EXPECT_LT that would still pass,
    // which is why the coverage loop above is needed too.
    return uninstall_kind_count;
  };
  EXPECT_LT(place(entry_registry_value), place(entry_registry_key));
  EXPECT_LT(place(entry_shared_count), place(entry_file));
  EXPECT_LT(place(entry_font), place(entry_file));
  // A folder can be removed only once it is empty, so its files go first.
  EXPECT_LT(place(entry_file), place(entry_folder));
  EXPECT_LT(place(entry_com_server), place(entry_file));
  // The shell offers a file's unpin verb only while the file is there.
  EXPECT_LT(place(entry_pin), place(entry_file));
}

TEST(UninstallRules, SelfRemovalBatchWaitsForEachFileThenRemovesFoldersAndItself) {
  const char* files[] = {"C:\\P\\S\\uninst.exe", "C:\\T\\pdu1.tmp"};
  const char* folders[] = {"C:\\P\\S"};
  char text[1024];
  // A program file cannot be deleted while it runs, so each file gets a loop that tries again
  // until it is gone. rmdir without /s takes only an empty folder, and the batch deletes itself
  // last because nothing can be read from it afterwards.
  ASSERT_TRUE(self_removal_batch_text(files, 2, folders, 1, "C:\\T\\pdu2.bat", text, sizeof text));
  EXPECT_STREQ(text,
               ":Repeat0\r\ndel /f /q \"C:\\P\\S\\uninst.exe\"\r\nif exist \"C:\\P\\S\\uninst.exe\" goto Repeat0\r\n"
               ":Repeat1\r\ndel /f /q \"C:\\T\\pdu1.tmp\"\r\nif exist \"C:\\T\\pdu1.tmp\" goto Repeat1\r\n"
               "rmdir \"C:\\P\\S\"\r\ndel \"C:\\T\\pdu2.bat\"");
  // The label and the first del line alone need more than 40 characters, so the text cannot fit
  // and the call fails.
  char small[40];
  EXPECT_FALSE(self_removal_batch_text(files, 2, folders, 1, "C:\\T\\pdu2.bat", small, sizeof small));
}

TEST(UninstallRules, OldRegistryDataDecodes) {
  uint8_t out[8];
  EXPECT_EQ(decode_old_value("abc", 3, 1, out), 3);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  // The hex flag is combined with the value's type. Two digits make one byte, so six digits give 3
  // bytes, the middle one 0xff. An odd digit count or a character that is no hex digit gives -1.
  EXPECT_EQ(decode_old_value("00ff10", 6, 3 | old_value_is_hex, out), 3);
  EXPECT_EQ(out[1], 0xff);
  EXPECT_EQ(decode_old_value("0g", 2, old_value_is_hex, out), -1);
  EXPECT_EQ(decode_old_value("0", 1, old_value_is_hex, out), -1);
}

TEST(UninstallRules, PathLosesOnlyTheEntryTheInstallAdded) {
  struct Case {
    const char* value;
    const char* entry;
    int removed;
    const char* left;
  } cases[] = {
      {"C:\\Windows;C:\\Apps\\S\\bin", "C:\\Apps\\S\\bin", 1, "C:\\Windows"},
      {"C:\\apps\\s\\BIN;C:\\Windows;C:\\User", "C:\\Apps\\S\\bin", 1, "C:\\Windows;C:\\User"},
      {"C:\\Windows;C:\\Apps\\S\\bin2", "C:\\Apps\\S\\bin", 0, "C:\\Windows;C:\\Apps\\S\\bin2"},
      {"C:\\Apps\\S\\bin", "C:\\Apps\\S\\bin", 1, ""},
  };
  // Entries are compared whole and without regard to case, so "bin2" is not taken for "bin". One
  // semicolon goes with the removed entry, whether it stood before or after it. When nothing
  // matches, the result is 0 and the buffer still receives the full value.
  for (const Case& c : cases) {
    ByteBuffer out = {};
    EXPECT_EQ(path_without_entry(c.value, c.entry, std::strlen(c.entry), &out), c.removed) << c.value;
    EXPECT_STREQ(byte_buffer_text(&out), c.left) << c.value;
    byte_buffer_release(&out);
  }
}

}  // namespace
