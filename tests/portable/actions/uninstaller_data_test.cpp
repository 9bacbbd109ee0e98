/*
 * Checks the routines that prepare an uninstaller's data: resolving folder tokens inside a binary
 * settings block, deriving the data file's path, emptying service passwords, joining a block and
 * four lists into one byte string, and finding an installed file in a list of rows. settings_block
 * lays out raw blocks and fake_resolve stands in for the path resolver, so the expected bytes
 * depend on no real machine. without_passwords and data_file run a builder on a fresh ByteBuffer
 * and hand back its bytes as a std::string, NULs included. The tests share no state.
 */
#include "actions/uninstaller_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/portable/byte_buffer_string.h"
#include "tests/portable/le_bytes.h"

namespace {

using namespace std::string_literals;

using le_bytes::get32;
using le_bytes::set32;

// A settings block: layout flag, the skipped text, count 1, two paths, room
// for the redirection flag and a tail that must stay untouched.
std::vector<uint8_t> settings_block(uint32_t layout, const char* text, const char* first, const char* second) {
  // The entries follow directly behind the text's NUL, so their offsets move with its length. With
  // "Sample" and layout 0 the count sits at 24 + 7 = 31, the paths at 35 and 295, the flag at 827.
  size_t start = layout ? 84 : 24;
  size_t base = start + std::strlen(text) + 1;
  // The 0xEE filler makes a stray write visible and also proves that the flag was written, since
  // it reads neither 0 nor 1 beforehand.
  std::vector<uint8_t> b(base + 800 + 16, 0xEE);
  set32(b, 20, layout);
  std::memcpy(b.data() + start, text, std::strlen(text) + 1);
  set32(b, base, 1);
  std::memset(b.data() + base + 4, 0, 520);
  std::memcpy(b.data() + base + 4, first, std::strlen(first) + 1);
  std::memcpy(b.data() + base + 264, second, std::strlen(second) + 1);
  return b;
}

// Returns 0 and leaves path and flag alone when no known token leads the path. rfind with position
// 0 can match at the start only, which makes it a prefix test.
int fake_resolve(char* path, int* redirect, void*) {
  std::string p = path;
  if (p.rfind("<Sys64>", 0) == 0) {
    *redirect = 1;
    p = "C:\\windows\\system32" + p.substr(7);
  } else if (p.rfind("<ProgramFiles>", 0) == 0) {
    p = "C:\\Program Files" + p.substr(14);
  } else {
    return 0;
  }
  // At most 259 characters are copied, so the last byte of a 260-byte field keeps the NUL that
  // settings_block put there.
  std::strncpy(path, p.c_str(), 259);
  return 1;
}

TEST(UninstallerSettings, PathsResolvedInPlaceInBothLayouts) {
  for (uint32_t layout : {0u, 1u}) {
    auto b = settings_block(layout, "Sample", "<ProgramFiles>\\Sample\\app.exe", "<Sys64>\\drv.sys");
    std::vector<uint8_t> before = b;
    // The 7 is "Sample" plus its NUL, giving 31 or 91.
    size_t base = (layout ? 84 : 24) + 7;
    ASSERT_EQ(resolve_uninstaller_settings(b.data(), b.size(), fake_resolve, nullptr), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(b.data() + base + 4), "C:\\Program Files\\Sample\\app.exe");
    EXPECT_STREQ(reinterpret_cast<char*>(b.data() + base + 264), "C:\\windows\\system32\\drv.sys");
    EXPECT_EQ(get32(b, base + 796), 1u);
    // Everything outside the two paths and the flag is as it was.
    for (size_t i = 0; i < b.size(); ++i) {
      bool path = (i >= base + 4 && i < base + 524) || (i >= base + 796 && i < base + 800);
      if (!path) {
        EXPECT_EQ(b[i], before[i]) << i;
      }
    }
  }
  // Paths without a token still count as success, and the flag goes from filler to 0 instead of
  // being left unset.
  auto plain = settings_block(0, "", "app.exe", "");
  ASSERT_EQ(resolve_uninstaller_settings(plain.data(), plain.size(), fake_resolve, nullptr), 1);
  EXPECT_EQ(get32(plain, 24 + 1 + 796), 0u);
}

TEST(UninstallerSettings, ShortOrEmptyBlocksAreLeftAlone) {
  auto b = settings_block(0, "Sample", "<ProgramFiles>\\a", "");
  set32(b, 31, 0);  // no folder entries
  std::vector<uint8_t> before = b;
  EXPECT_EQ(resolve_uninstaller_settings(b.data(), b.size(), fake_resolve, nullptr), 0);
  EXPECT_EQ(b, before);

  auto cut = settings_block(0, "Sample", "<ProgramFiles>\\a", "");
  // The block now has 731 bytes, while the flag would end at 31 + 800 = 831. The refusal must come
  // before any path is rewritten, hence the comparison with the copy.
  cut.resize(31 + 700);  // announces paths but ends before the flag
  before = cut;
  EXPECT_EQ(resolve_uninstaller_settings(cut.data(), cut.size(), fake_resolve, nullptr), 0);
  EXPECT_EQ(cut, before);

  // The text begins at 24 and meets no NUL within the 60 bytes. The second call passes length 10,
  // which ends even before the layout flag at 20.
  std::vector<uint8_t> no_nul(60, 'x');
  set32(no_nul, 20, 0);
  EXPECT_EQ(resolve_uninstaller_settings(no_nul.data(), no_nul.size(), fake_resolve, nullptr), 0);
  EXPECT_EQ(resolve_uninstaller_settings(no_nul.data(), 10, fake_resolve, nullptr), 0);
}

// The extension is cut at the last dot, but only if that dot lies behind the last backslash: the
// one in "My.App" belongs to a folder, so ".dat" is appended there.
TEST(UninstallerData, PathOfTheDataFile) {
  struct Case {
    const char* program;
    const char* data;
  } cases[] = {{"C:\\Program Files\\Sample\\uninst.exe", "C:\\Program Files\\Sample\\uninst.dat"},
               {"C:\\Sample\\uninst", "C:\\Sample\\uninst.dat"},
               {"C:\\My.App\\uninst", "C:\\My.App\\uninst.dat"},
               {"C:\\a\\u.x.exe", "C:\\a\\u.x.dat"}};
  for (const Case& c : cases) {
    char out[260];
    ASSERT_EQ(uninstaller_data_path(c.program, out, sizeof out), 1);
    EXPECT_STREQ(out, c.data);
  }
  // The result would need 10 characters and a NUL, so it is refused rather than cut to 8 bytes.
  char small[8];
  EXPECT_EQ(uninstaller_data_path("C:\\abc.exe", small, sizeof small), 0);
}

// EXPECT is used here because a gtest ASSERT can stand only in a function returning void.
std::string without_passwords(const char* text) {
  ByteBuffer out{};
  EXPECT_EQ(service_list_without_passwords(text, &out), 1);
  return take_byte_buffer(&out);
}

std::string data_file(const uint8_t* block, size_t block_length, SizedListView com_servers, SizedListView services,
                      const char* dotnet, SizedListView internet_shortcuts) {
  ByteBuffer out{};
  EXPECT_EQ(build_uninstaller_data(&out, block, block_length, com_servers, services, dotnet, internet_shortcuts), 1);
  return take_byte_buffer(&out);
}

// The password is the fifth ';' field of a row; its separators stay, so later fields keep their
// positions. The last row shows that a password ending at the end of the text, without ';' or '|',
// goes too.
TEST(UninstallerData, ServicePasswordsAreEmptied) {
  EXPECT_EQ(without_passwords("C:\\s.exe;Svc;Sample;.\\user;secret;0;2;0;1;|"
                                           "C:\\t.exe;T;T;;;0;2;0;1;1;|C:\\u.exe;U;U;acct;pw"),
            "C:\\s.exe;Svc;Sample;.\\user;;0;2;0;1;|C:\\t.exe;T;T;;;0;2;0;1;1;|C:\\u.exe;U;U;acct;");
}

// The block is written bare, then each list as a 32-bit little-endian length and that many bytes,
// padded with NULs.
TEST(UninstallerData, FiveFields) {
  const uint8_t block[] = {1, 2, 3, 0, 5};
  std::string got = data_file(block, sizeof block, {"a.dll;N|", 12},
                                           {"C:\\s.exe;Svc;S;user;secret;0;2;0;1;|", 40}, "C:\\n.dll|x|1|",
                                           {"C:\\a.url|C:\\b.url|", 38});
  std::string expected = "\x01\x02\x03\x00\x05"s;
  expected += "\x0c\0\0\0"s + "a.dll;N|" + std::string(4, '\0');
  // Removing the password shortens the text from 36 to 30 characters, yet the length stays 40 and
  // ten NULs fill the gap.
  std::string service = "C:\\s.exe;Svc;S;user;;0;2;0;1;|";
  expected += "\x28\0\0\0"s + service + std::string(40 - service.size(), '\0');
  // The .NET list comes without a counter, so its length is taken from the text: 13 characters and
  // the NUL make 14, or 0x0e.
  expected += "\x0e\0\0\0"s + "C:\\n.dll|x|1|" + '\0';
  expected += "\x26\0\0\0"s + "C:\\a.url|C:\\b.url|" + std::string(38 - 18, '\0');
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.find("secret"), std::string::npos);

  // A null list and an empty one with counter 0 look the same: four zero lengths, 16 bytes, with
  // no NUL of their own.
  std::string empty = data_file(block, sizeof block, {nullptr, 0}, {"", 0}, nullptr, {nullptr, 0});
  EXPECT_EQ(empty, "\x01\x02\x03\x00\x05"s + std::string(16, '\0'));
  // A counter smaller than the text still carries the whole text and its NUL.
  std::string small = data_file(block, 0, {"abc|", 2}, {nullptr, 0}, nullptr, {nullptr, 0});
  EXPECT_EQ(small, "\x05\0\0\0abc|\0"s + std::string(12, '\0'));
}

}  // namespace

namespace {

TEST(UninstallerData, InstalledFileByName) {
  const char* list =
      ";<ProgramFiles>\\Sample;0;0;0;;;;;0|"
      "\\src\\App.exe;<ProgramFiles>\\Sample\\app.exe;0;0;0;???;;;;0|"
      "\\src\\uninst.exe;<ProgramFiles>\\Sample\\Uninst.exe|"
      // Sent elsewhere on Windows 7 (index 7) and on Windows 98 (index 2).
      "\\src\\tool.exe;<ProgramFiles>\\Sample\\tool.exe;0;0;0;?" "?<ProgramFiles>\\Seven\\tool.exe?" "?;;"
      "<Win>\\Old\\tool.exe;;0|"
      // One row for each bitness: the one installed here counts.
      "\\x64\\drv.sys;<Sys64>\\drivers\\drv.sys;0;0;16;;;;;0|"
      "\\x86\\drv.sys;<Sys>\\drivers\\drv.sys;0;0;32;;;;;0|"
      "\\src\\last.dll;<Sys64>\\last.dll";  // no '|': not installed
  struct Case {
    const char* name;
    int32_t os_index;
    int is_wow64;
    const char* expected;  // null: not found
  };
  // The name matches in either case and the path comes back as the row spells it, token
  // unexpanded. For tool.exe, index 9 has no entry of its own and gets the row's normal
  // destination. For drv.sys, is_wow64 picks the row whose fifth field is 16, otherwise the one
  // with 32.
  const Case cases[] = {
      {"APP.EXE", 7, 0, "<ProgramFiles>\\Sample\\app.exe"},
      {"uninst.exe", 7, 0, "<ProgramFiles>\\Sample\\Uninst.exe"},
      {"tool.exe", 7, 0, "<ProgramFiles>\\Seven\\tool.exe"},
      {"tool.exe", 9, 0, "<ProgramFiles>\\Sample\\tool.exe"},
      {"tool.exe", 2, 0, "<Win>\\Old\\tool.exe"},
      {"drv.sys", 7, 1, "<Sys64>\\drivers\\drv.sys"},
      {"drv.sys", 7, 0, "<Sys>\\drivers\\drv.sys"},
      {"last.dll", 7, 0, nullptr},
      {"Sample", 7, 0, nullptr},  // a folder row installs no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.os_index) + (c.is_wow64 ? " under WOW64" : ""));
    char out[260];
    const int found = find_installed_file(list, c.name, c.os_index, c.is_wow64, out, sizeof out);
    ASSERT_EQ(found, c.expected != nullptr ? 1 : 0);
    if (found) {
      EXPECT_STREQ(out, c.expected);
    }
  }
  char small[10];
  EXPECT_EQ(find_installed_file(list, "app.exe", 7, 0, small, sizeof small), 0);
  // The install loop ends at a row without a destination: nothing after it is installed.
  EXPECT_EQ(find_installed_file("\\a.exe;|\\b.exe;C:\\b.exe|", "b.exe", 7, 0, small, sizeof small), 0);
}

}  // namespace
