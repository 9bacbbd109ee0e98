// The registry reads of the previous-installation search on a key of the
// current user: the types taken, and the 500-byte buffer's edge.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "checks/win32/previous_install.h"

namespace {

constexpr const char* test_key = "Software\\PendrelTest\\PreviousInstall";

class RegistryStrings : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, test_key, &key_), ERROR_SUCCESS); }
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, test_key);
  }
  void set_text(const char* name, const std::string& text, DWORD type = REG_SZ) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryStrings, TypesAndLengths) {
  set_text("Folder", "C:\\Acme");
  set_text("Expandable", "%WINDIR%\\Acme", REG_EXPAND_SZ);
  const DWORD number = 7;
  RegSetValueExA(key_, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  set_text("Fits", std::string(499, 'a'));      // 499 characters and the NUL: 500 bytes
  set_text("TooLong", std::string(500, 'b'));   // 501 bytes
  set_text("Empty", "");

  const struct {
    const char* name;
    const char* text;  // null: not found
    int exists;
  } cases[] = {
      {"Folder", "C:\\Acme", 1},
      {"Expandable", nullptr, 1},  // only REG_SZ is taken
      {"Number", nullptr, 1},
      {"Fits", nullptr, 1},        // checked below
      {"TooLong", nullptr, 1},     // longer than the buffer: taken as not there
      {"Empty", "", 1},
      {"Missing", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* text = read_registry_string(HKEY_CURRENT_USER, test_key, c.name, 0);
    if (std::string(c.name) == "Fits") {
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), std::string(499, 'a'));
    } else if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(registry_value_exists(HKEY_CURRENT_USER, test_key, c.name, 0), c.exists);
  }
  EXPECT_EQ(read_registry_string(HKEY_CURRENT_USER, "Software\\PendrelTest\\NoSuchKey", "Folder", 0), nullptr);
  EXPECT_EQ(registry_value_exists(HKEY_CURRENT_USER, "Software\\PendrelTest\\NoSuchKey", "Folder", 0), 0);
}

}  // namespace
