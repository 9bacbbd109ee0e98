// What the builder writes for the post-install actions is what the stub's
// action rules read: registry rows become the intended values, INI text
// merges as described, the uninstaller settings block resolves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/ini_rules.h"
#include "actions/registry_rows.h"
#include "actions/uninstaller_data.h"
#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"

namespace {

using namespace std::string_literals;

// Uses EXPECT rather than ASSERT because a gtest ASSERT needs a void function. After a refused
// description the test therefore goes on with whatever the model holds, and the reader's error
// text is in the failure output.
PackageModel read_ok(const std::string& text) {
  PackageModel model;
  std::string error;
  EXPECT_EQ(read_package_description(text, PENDREL_TEST_TMP, &model, &error), 1) << error;
  return model;
}

// Only <InstallFolder> gets a value here; another token comes back as its own text, and text
// without a '>' comes back whole. The result may point into the static string, so it holds only
// until the next call.
const char* keep_token(const char* text, int*, void*) {
  static std::string token;
  const char* close = std::strchr(text, '>');
  token.assign(text, close != nullptr ? static_cast<size_t>(close - text) + 1 : std::strlen(text));
  return token == "<InstallFolder>" ? "C:\\Inst" : token.c_str();
}

TEST(ActionRows, RegistryRowsBecomeTheirValues) {
  // The four rows cover raw bytes, a string list, the default value with a folder token and no
  // type given, and a number.
  PackageModel m = read_ok(R"j({"lists": {"registry": [
      {"key": "HKEY_CURRENT_USER\\Software\\S", "name": "B", "data": [10, 27, 255], "type": "Binary/Hex", "view64": true},
      {"key": "HKEY_CURRENT_USER\\Software\\S", "name": "M", "data": ["one", "two"], "type": "Multiple Strings"},
      {"key": "HKEY_CURRENT_USER\\Software\\S", "name": "(Default)", "data": "<InstallFolder>\\app.exe"},
      {"key": "HKEY_LOCAL_MACHINE\\Software\\S", "name": "D", "data": 42, "type": "DWORD"}]}})j");
  std::string block = m.blocks[registry_block];
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.back(), '\0');
  // The parsing calls take char pointers and cut the text where it lies, so they get a writable
  // copy of the block.
  std::vector<char> text(block.begin(), block.end());
  char* cursor = text.data();
  std::vector<std::string> got;
  while (char* line = next_registry_list_row(&cursor, text.data() + text.size())) {
    RegistryRow row;
    ASSERT_EQ(split_registry_row(line, &row), 1);
    // After this split row.key holds the root name alone, which is what the root code lookup below
    // relies on.
    char* subkey = nullptr;
    ASSERT_EQ(split_registry_key(row.key, &subkey), 1);
    RegistryValue v;
    ASSERT_EQ(convert_registry_value(row.type, row.data, keep_token, nullptr, &v), 1);
    got.push_back(std::to_string(root_key_code_from_name(row.key)) + "|" + subkey + "|" +
                  registry_value_name(row.name) + "|" + std::to_string(v.type) + "|" + std::to_string(row.view64) +
                  "|" + std::string(reinterpret_cast<const char*>(v.bytes), v.length));
    free_registry_value(&v);
  }
  // 2147483649 is 0x80000001, HKEY_CURRENT_USER, and 2147483650 is HKEY_LOCAL_MACHINE. Types 3, 7,
  // 1 and 4 are REG_BINARY, REG_MULTI_SZ, REG_SZ and REG_DWORD. The s suffix keeps embedded NULs,
  // so lengths are compared too: the plain string counts its final NUL, the string list has none
  // after "two", and 42 is four little-endian bytes.
  const std::vector<std::string> expected = {
      "2147483649|Software\\S|B|3|1|\x0a\x1b\xff"s,
      "2147483649|Software\\S|M|7|0|one\0two"s,
      "2147483649|Software\\S||1|0|C:\\Inst\\app.exe\0"s,
      "2147483650|Software\\S|D|4|0|\x2a\0\0\0"s,
  };
  EXPECT_EQ(got, expected);
}

TEST(ActionRows, IniTextMergesAsDescribed) {
  // A null key is to be deleted, and a section without keys is to go entirely.
  PackageModel m = read_ok(R"j({"settings": {"ini_file_path": "<Win>\\view.ini"}, "lists": {"ini_entries": [
      {"section": "View", "keys": {"Color": "blue", "Size": null}}, {"section": "Old"}]}})j");
  const std::string file = "[Old]\r\nx=1\r\n[View]\r\nSize=3\r\nColor=red\r\nName=n\r\n";
  ByteBuffer merged{};
  ASSERT_EQ(rewrite_ini_text(file.data(), file.size(), m.slots["ini_entries"].c_str(), keep_token, nullptr,
                             no_lead_bytes, &merged), 1);
  EXPECT_STREQ(byte_buffer_text(&merged), "[View]\r\nColor=blue\r\nName=n\r\n");
  byte_buffer_release(&merged);
}

int resolve(char* path, int* redirect, void*) {
  std::string p = path;
  if (p.rfind("<InstallFolder>", 0) != 0) return 0;
  // 15 is the length of "<InstallFolder>". The replacement has 7 characters, so the result is
  // shorter than the input and fits where the path stood.
  p = "C:\\Inst" + p.substr(15);
  std::memcpy(path, p.c_str(), p.size() + 1);
  *redirect = 0;
  return 1;
}

TEST(ActionRows, UninstallerBlockResolves) {
  PackageModel m = read_ok(R"j({"uninstaller": {"registration": false, "settings_block": {"text": "S",
      "paths": ["<InstallFolder>\\app.exe", "C:\\fixed"], "tail": {"hex": "01"}}}})j");
  std::string block = m.blocks[uninstaller_data_block];
  std::vector<uint8_t> bytes(block.begin(), block.end());
  // The resolver returns 0 for "C:\fixed", yet the call as a whole must succeed and leave that
  // path as it was.
  ASSERT_EQ(resolve_uninstaller_settings(bytes.data(), bytes.size(), resolve, nullptr), 1);
  size_t base = uninstaller_text_offset_short + 2;  // after "S" and its NUL
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + base + uninstaller_first_path_offset), "C:\\Inst\\app.exe");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + base + uninstaller_second_path_offset), "C:\\fixed");
  EXPECT_EQ(bytes.back(), 1);
}

}  // namespace
