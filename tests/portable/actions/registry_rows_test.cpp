/*
 * Follows registry rows from list text to typed bytes. next_registry_list_row cuts a '|'-separated
 * buffer into rows, split_registry_row takes a row apart at its ';', and the name functions turn
 * root and type names into codes. convert_registry_value expands tokens and builds the bytes for
 * the type, which free_registry_value releases. Cutting the rows writes into the buffer, so the
 * tests work on mutable copies, and a full walk can be done once per copy.
 */
#include "actions/registry_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_tokens.h"

namespace {

struct Walked {
  std::string key, name, data, type;
  int view64;
};

std::vector<Walked> walk(std::string list) {
  std::vector<char> buffer(list.begin(), list.end());
  buffer.push_back('\0');
  std::vector<Walked> rows;
  char* cursor = buffer.data();
  // end lies one past the NUL added above; a row that reaches end without meeting a NUL is not
  // returned.
  const char* end = buffer.data() + buffer.size();
  while (char* row = next_registry_list_row(&cursor, end)) {
    RegistryRow r;
    if (split_registry_row(row, &r)) rows.push_back({r.key, r.name, r.data, r.type, r.view64});
  }
  return rows;
}

TEST(RegistryList, RowsFieldsAndFlag) {
  auto rows = walk(
      "|HKEY_LOCAL_MACHINE\\Software\\A;DisplayName;Sample;String;N||"
      "HKEY_CURRENT_USER\\S;V;1;DWORD;Yes|"
      "HKCU\\S;only;two|"           // third ';' missing: skipped
      "nofields|"                   // skipped
      "K\\S;n;d;Text|"              // no flag field: the type runs to the end
      "K\\S;n;;Binary/Hex;Y;junk");  // last row without '|' is a row too
  // Six texts go in besides the empty ones between bars; the two with fewer than three ';' are
  // dropped.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].key, "HKEY_LOCAL_MACHINE\\Software\\A");
  EXPECT_EQ(rows[0].name, "DisplayName");
  EXPECT_EQ(rows[0].data, "Sample");
  EXPECT_EQ(rows[0].type, "String");
  EXPECT_EQ(rows[0].view64, 0);
  EXPECT_EQ(rows[1].view64, 1);  // only the first character counts
  EXPECT_EQ(rows[2].type, "Text");
  EXPECT_EQ(rows[2].view64, 0);
  EXPECT_EQ(rows[3].data, "");
  EXPECT_EQ(rows[3].view64, 1);
}

TEST(RegistryList, WalkSplitsInPlaceSoASecondWalkSeesOneRow) {
  std::string text = "K\\A;a;1;String;N|K\\B;b;2;String;N|";
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  const char* end = buffer.data() + buffer.size();
  int first = 0, second = 0;
  char* cursor = buffer.data();
  while (next_registry_list_row(&cursor, end)) ++first;
  // The first walk put a NUL where the first '|' was, so read from the start the text now ends
  // after the K\A row.
  cursor = buffer.data();
  while (next_registry_list_row(&cursor, end)) ++second;
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
}

TEST(RegistryList, RowRunningToTheBlockEndWithoutNulIsNotRead) {
  char buffer[] = {'K', '\\', 'A', ';', 'a', ';', '1', ';', 'S'};
  char* cursor = buffer;
  EXPECT_EQ(next_registry_list_row(&cursor, buffer + sizeof buffer), nullptr);
}

TEST(RegistryNames, RootKeysTypesAndDefaultName) {
  // One struct serves both tables. Names match without case, and an unknown root, such as the
  // short form HKLM, gives 0.
  const struct {
    const char* name;
    uint32_t code;
  } roots[] = {
      {"hkey_local_machine", root_local_machine},   {"HKEY_CLASSES_ROOT", root_classes_root},
      {"HKEY_CURRENT_USER", root_current_user},     {"HKEY_USERS", root_users},
      {"HKEY_CURRENT_CONFIG", root_current_config}, {"HKEY_DYN_DATA", root_dyn_data},
      {"HKLM", 0u},                                 {"", 0u},
  }, types[] = {
      {"string", registry_sz},                   {"Text", registry_sz},
      {"UNEXPANDED STRING", registry_expand_sz}, {"Multiple Strings", registry_multi_sz},
      {"dword", registry_dword},                 {"Binary/Hex", registry_binary},
  };
  for (const auto& root : roots) EXPECT_EQ(root_key_code_from_name(root.name), root.code) << root.name;
  for (const auto& type : types) EXPECT_EQ(registry_type_from_name(type.name), type.code) << type.name;

  // The registry's default value has the empty name. The text must match as a whole, so a longer
  // one is kept as a name.
  EXPECT_STREQ(registry_value_name("(default)"), "");
  EXPECT_STREQ(registry_value_name("(Default)x"), "(Default)x");

  // An array, because the split writes a NUL over the first '\'; the later ones stay in the
  // subkey.
  char with[] = "HKEY_CURRENT_USER\\Software\\A\\B";
  char* subkey = nullptr;
  ASSERT_EQ(split_registry_key(with, &subkey), 1);
  EXPECT_STREQ(with, "HKEY_CURRENT_USER");
  EXPECT_STREQ(subkey, "Software\\A\\B");
  char without[] = "HKEY_CURRENT_USER";
  EXPECT_EQ(split_registry_key(without, &subkey), 0);
}

TEST(RegistryConversion, Dword) {
  // Reading stops at the first non-digit. Large numbers wrap modulo 2^32 and are not clamped:
  // 4294967296 gives 0 and -1 gives 0xFFFFFFFF.
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"42", 42},        {"42abc", 42},          {"-1", 0xFFFFFFFFu}, {"0x10", 0},
               {"", 0},           {"  \t+7", 7},          {"abc", 0},          {"4294967295", 0xFFFFFFFFu},
               {"4294967296", 0}, {"99999999999999999999", 1661992959u}};
  for (const Case& c : cases) EXPECT_EQ(parse_registry_dword(c.text), c.value) << c.text;
}

std::string bytes_of(const RegistryValue& v) {
  // Built from the length, as the bytes may contain NULs.
  return std::string(reinterpret_cast<const char*>(v.bytes), v.length);
}

struct ConversionCase {
  const char* type;
  const char* data;
  int ok;
  uint32_t reg_type;
  std::string bytes;
};

TEST(RegistryConversion, ByType) {
  using namespace std::string_literals;
  // Hex data is pairs with one space between them; a trailing space is accepted, another separator
  // or a second space is not. "GZ" comes to 291, which is 0x123, and keeps the low byte 0x23. For
  // multiple strings a line break becomes one NUL and none is added at the end, while the other
  // text types count their closing NUL in the length. An unknown type such as "Other" is stored as
  // registry_sz.
  const ConversionCase cases[] = {
      {"Binary/Hex", "0a 1b", 1, registry_binary, "\x0a\x1b"s},
      {"Binary/Hex", "0A 1B ", 1, registry_binary, "\x0a\x1b"s},
      {"Binary/Hex", "0A-1B", 0, 0, ""},
      {"Binary/Hex", "", 1, registry_binary, ""},
      {"Binary/Hex", "A", 0, 0, ""},  // a pair cut short
      {"Binary/Hex", "0A  1B", 0, 0, ""},
      {"Binary/Hex", "FF 00 7f", 1, registry_binary, "\xff\x00\x7f"s},
      {"Binary/Hex", "GZ", 1, registry_binary, "\x23"s},  // letters are not checked: 16*16+35
      {"Multiple Strings", "one\r\ntwo\r\n", 1, registry_multi_sz, "one\0two\0"s},
      {"Multiple Strings", "one\r\ntwo", 1, registry_multi_sz, "one\0two"s},
      {"Multiple Strings", "", 1, registry_multi_sz, ""},
      {"DWORD", "258", 1, registry_dword, "\x02\x01\x00\x00"s},
      {"String", "<ProgramFiles>\\Sample\\app.exe", 1, registry_sz, "C:\\Program Files\\Sample\\app.exe\0"s},
      {"Unexpanded String", "%SystemRoot%;<Temp>x", 1, registry_expand_sz, "%SystemRoot%;C:\\work\\x\0"s},
      {"String", "a>b", 1, registry_sz, "a>b\0"s},
      {"String", "<a", 1, registry_sz, "<a\0"s},
      {"String", "x<ProgramFiles>y<Temp>", 1, registry_sz, "xC:\\Program Filesy" "C:\\work\\\0"s},
      {"String", "> then <ProgramFiles>", 1, registry_sz, "> then C:\\Program Files\0"s},
      {"Other", "plain", 1, registry_sz, "plain\0"s},
      // The expansion buffer: 500 bytes with the NUL. Two long folders do
      // not fit and the row is skipped; a long text without tokens is kept.
      {"String", "<Long><Long>", 0, 0, ""},
      {"String", "<Long>", 1, registry_sz, "C:\\" + std::string(300, 'L') + '\0'},
  };
  for (const ConversionCase& c : cases) {
    RegistryValue v;
    int ok = convert_registry_value(c.type, c.data, fake_expand, nullptr, &v);
    EXPECT_EQ(ok, c.ok) << c.type << " " << c.data;
    if (ok && c.ok) {
      EXPECT_EQ(v.type, c.reg_type) << c.data;
      EXPECT_EQ(bytes_of(v), c.bytes) << c.data;
    }
    // Runs for refused rows too, so a failed conversion must leave v in a state that can be
    // released.
    free_registry_value(&v);
  }
  // Text without tokens is not held to the 500-byte expansion limit; the length is the 2000
  // characters plus the NUL.
  std::string plain(2000, 'p');
  RegistryValue v;
  ASSERT_EQ(convert_registry_value("String", plain.c_str(), fake_expand, nullptr, &v), 1);
  EXPECT_EQ(v.length, 2001u);
  free_registry_value(&v);
}

TEST(RegistryConversion, ExpansionFitsExactlyOrFails) {
  char out[10];
  EXPECT_EQ(expand_registry_text("<Temp>a", out, sizeof out, fake_expand, nullptr), 1);  // 9 + NUL
  EXPECT_STREQ(out, "C:\\work\\a");
  EXPECT_EQ(expand_registry_text("<Temp>ab", out, sizeof out, fake_expand, nullptr), 0);
}

}  // namespace
