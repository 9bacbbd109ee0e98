/*
 * Checks the path helpers on plain text, without touching a disk: joining, splitting, walking a
 * path's parent folders and testing for a closing backslash. Each helper takes a lead-byte test,
 * because in double-byte code pages the second byte of a character can equal '\' and must not
 * count as a separator. The same bytes are therefore tried with shift_jis_lead and with
 * no_lead_bytes. The folder walk reports to record_folder, which notes the calls in a WalkRecord
 * and can fail at a chosen one.
 */
#include "base/path_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shift-JIS (code page 932): the second byte of "\x95\x5C" is '\'.
int shift_jis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

const char kanji_with_backslash[] = "\x95\x5C";

struct AppendCase {
  const char* path;
  const char* part;
  LeadByteTest is_lead;
  const char* expected;
};

TEST(AppendPath, JoinsWithExactlyOneBackslashAndEndsWithTwoNuls) {
  // Kept in a named string because the cases store its c_str() pointer, which must stay valid
  // through the loop.
  const std::string sjis_folder = std::string("C:\\") + kanji_with_backslash;
  const AppendCase cases[] = {
      {"", "a", no_lead_bytes, "a"},
      {"", "\\a", no_lead_bytes, "a"},
      {"C:\\x", "y", no_lead_bytes, "C:\\x\\y"},
      {"C:\\x\\", "y", no_lead_bytes, "C:\\x\\y"},
      {"C:/x/", "y", no_lead_bytes, "C:/x/y"},
      {"C:\\x", "\\y", no_lead_bytes, "C:\\x\\y"},
      {"C:\\x\\", "\\y", no_lead_bytes, "C:\\x\\y"},
      {"C:\\x", "\\\\y", no_lead_bytes, "C:\\x\\\\y"},  // only one leading '\' goes
      {"C:\\x", "", no_lead_bytes, "C:\\x\\"},
      // A trail byte '\' does not end the folder: the separator is added.
      {sjis_folder.c_str(), "y", shift_jis_lead, "C:\\\x95\x5C\\y"},
      {sjis_folder.c_str(), "y", no_lead_bytes, "C:\\\x95\x5Cy"},
  };
  for (const AppendCase& c : cases) {
    char buffer[32];
    // Filling with 'X' first proves that the second NUL was written by append_path; snprintf sets
    // only the one behind the path.
    std::memset(buffer, 'X', sizeof buffer);
    std::snprintf(buffer, sizeof buffer, "%s", c.path);
    const size_t length = append_path(buffer, sizeof buffer, c.part, c.is_lead);
    EXPECT_STREQ(buffer, c.expected) << c.path << " + " << c.part;
    EXPECT_EQ(length, std::strlen(c.expected));
    EXPECT_EQ(buffer[length + 1], '\0') << "second NUL missing";
  }
}

TEST(AppendPath, CutsAtTheBufferAndKeepsBothNuls) {
  char buffer[12];
  std::memset(buffer, 'X', sizeof buffer);
  std::snprintf(buffer, sizeof buffer, "%s", "abc");
  // Capacity 8 leaves 6 characters for the text.
  EXPECT_EQ(append_path(buffer, 8, "defghij", no_lead_bytes), 6u);
  EXPECT_STREQ(buffer, "abc\\de");
  EXPECT_EQ(buffer[7], '\0');
  EXPECT_EQ(buffer[8], 'X') << "wrote past the capacity";

  // A full buffer takes nothing more, not even the separator.
  std::memset(buffer, 'X', sizeof buffer);
  std::snprintf(buffer, sizeof buffer, "%s", "abcdef");
  EXPECT_EQ(append_path(buffer, 8, "g", no_lead_bytes), 6u);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(buffer[8], 'X');
}

struct SplitCase {
  const char* path;
  LeadByteTest is_lead;
  const char* folder;
  const char* name;
};

// The separator stays with the folder, so folder and name put together give the path again. A
// colon counts as well, which splits "C:file" into "C:" and "file".
TEST(SplitPath, CutsAfterTheLastBackslashOrColon) {
  const SplitCase cases[] = {
      {"C:\\dir\\file.txt", no_lead_bytes, "C:\\dir\\", "file.txt"},
      {"C:\\dir\\", no_lead_bytes, "C:\\dir\\", ""},
      {"C:file", no_lead_bytes, "C:", "file"},
      {"file", no_lead_bytes, "", "file"},
      {"", no_lead_bytes, "", ""},
      {"\\\\server\\share\\x", no_lead_bytes, "\\\\server\\share\\", "x"},
      {"a/b", no_lead_bytes, "", "a/b"},  // '/' is no separator here
      // The trail byte of a double-byte character is never a separator.
      {"C:\\\x95\x5C", shift_jis_lead, "C:\\", "\x95\x5C"},
      {"C:\\\x95\x5Cname", shift_jis_lead, "C:\\", "\x95\x5Cname"},
      {"C:\\\x95\x5C\\name", shift_jis_lead, "C:\\\x95\x5C\\", "name"},
      {"C:\\\x95\x5C", no_lead_bytes, "C:\\\x95\x5C", ""},
      // A lead byte at the very end stands alone.
      {"a\\\x95", shift_jis_lead, "a\\", "\x95"},
  };
  for (const SplitCase& c : cases) {
    // Old content in both outputs shows that an empty part is written as "" and not skipped.
    char folder[32] = "junk";
    char name[32] = "junk";
    split_path(folder, sizeof folder, name, sizeof name, c.path, c.is_lead);
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
  }
}

// Either output may be null when only the other is wanted. A short buffer cuts the text and keeps
// the NUL: three characters in name[4], four in folder[5].
TEST(SplitPath, TakesNullOutputsAndCutsToCapacity) {
  char name[4];
  split_path(nullptr, 0, name, sizeof name, "C:\\dir\\longname", no_lead_bytes);
  EXPECT_STREQ(name, "lon");
  char folder[5];
  split_path(folder, sizeof folder, nullptr, 0, "C:\\dir\\longname", no_lead_bytes);
  EXPECT_STREQ(folder, "C:\\d");
}

struct WalkRecord {
  std::vector<std::string> created;
  // The default is the largest size_t, an index no call reaches, so nothing fails unless a test
  // sets it.
  size_t fail_at = ~size_t{0};  // index of the call that fails
};

int record_folder(const char* folder, void* context) {
  auto* record = static_cast<WalkRecord*>(context);
  record->created.emplace_back(folder);
  // The folder is recorded before the check, so a failing call appears in the list too; size() - 1
  // is its index.
  return record->created.size() - 1 != record->fail_at;
}

struct WalkCase {
  const char* path;
  LeadByteTest is_lead;
  std::vector<std::string> created;
};

// Folders are reported from the outside in, without a trailing '\'. "C:" is reported only as the
// parent of something, a server name never, its share yes. A "." component gets no call of its own
// but stays in the paths below it, as in "C:\a\.\b".
TEST(WalkFolderPath, CreatesEveryParentButRootsServersAndDots) {
  const WalkCase cases[] = {
      {"C:", no_lead_bytes, {}},
      {"C:\\", no_lead_bytes, {}},
      {"C:\\a", no_lead_bytes, {"C:", "C:\\a"}},
      {"C:\\a\\b", no_lead_bytes, {"C:", "C:\\a", "C:\\a\\b"}},
      {"C:\\a\\b\\", no_lead_bytes, {"C:", "C:\\a", "C:\\a\\b"}},
      {"\\\\server\\share\\dir", no_lead_bytes, {"\\\\server\\share", "\\\\server\\share\\dir"}},
      {".\\a\\b", no_lead_bytes, {".\\a", ".\\a\\b"}},
      {"C:\\a\\.\\b", no_lead_bytes, {"C:", "C:\\a", "C:\\a\\.\\b"}},
      {"\\dir\\sub", no_lead_bytes, {"\\dir", "\\dir\\sub"}},
      // A trail byte '\' neither ends a component nor the path.
      {"C:\\\x95\x5C\\b", shift_jis_lead, {"C:", "C:\\\x95\x5C", "C:\\\x95\x5C\\b"}},
      {"C:\\\x95\x5C", shift_jis_lead, {"C:", "C:\\\x95\x5C"}},
  };
  for (const WalkCase& c : cases) {
    WalkRecord record;
    EXPECT_EQ(walk_folder_path(c.path, c.is_lead, record_folder, &record), 1) << c.path;
    EXPECT_EQ(record.created, c.created) << c.path;
  }
}

TEST(WalkFolderPath, StopsAtTheFirstFailure) {
  WalkRecord record;
  // Index 1 is "C:\a". The walk returns 0 there and never asks for the folders beneath it.
  record.fail_at = 1;
  EXPECT_EQ(walk_folder_path("C:\\a\\b\\c", no_lead_bytes, record_folder, &record), 0);
  EXPECT_EQ(record.created, (std::vector<std::string>{"C:", "C:\\a"}));
}

TEST(WalkFolderPath, RefusesPathsThatDoNotFitAPathBuffer) {
  // 258 characters plus the added '\' still fit; 259 do not.
  std::string fits = "C:\\" + std::string(255, 'a');
  WalkRecord record;
  EXPECT_EQ(walk_folder_path(fits.c_str(), no_lead_bytes, record_folder, &record), 1);
  EXPECT_EQ(record.created.back(), fits);

  std::string too_long = fits + "b";
  WalkRecord none;
  EXPECT_EQ(walk_folder_path(too_long.c_str(), no_lead_bytes, record_folder, &none), 0);
  // The length is checked before the first callback, so a refused path leaves no half-made chain
  // of folders.
  EXPECT_TRUE(none.created.empty());
}

// Looking at the last byte alone would not do: 0x5C ends both a real folder path and the character
// "\x95\x5C", and only reading from the start tells them apart.
TEST(PathEndsWithBackslash, SkipsTrailBytes) {
  EXPECT_TRUE(path_ends_with_backslash("C:\\", no_lead_bytes));
  EXPECT_FALSE(path_ends_with_backslash("", no_lead_bytes));
  EXPECT_FALSE(path_ends_with_backslash("C:\\\x95\x5C", shift_jis_lead));
  EXPECT_TRUE(path_ends_with_backslash("C:\\\x95\x5C\\", shift_jis_lead));
}

}  // namespace
