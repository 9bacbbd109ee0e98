// delete_value on the registry of the test prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "actions/win32/registry_values.h"

namespace {

// Runs delete_value against a scratch key under HKEY_CURRENT_USER. SetUp fills the key with two
// named values and the default value, the tests delete through delete_value and ask has what is
// left, and TearDown removes the key. The process id and tick count in the subkey name keep runs
// from sharing a key.
class DeleteValue : public ::testing::Test {
 protected:
  std::string subkey;

  void SetUp() override {
    subkey = "Software\\PendrelTest\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The empty name writes the key's default value. Size 2 counts the character and its
    // terminating null, as REG_SZ data should.
    for (const char* name : {"Pendrel", "Other", ""})
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(key);
  }

  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str()); }

  bool has(const char* name) {
    // With null type, data and size pointers the call only reports whether the value exists.
    return RegGetValueA(HKEY_CURRENT_USER, subkey.c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }
};

TEST_F(DeleteValue, DeletesOnlyTheNamedValue) {
  delete_value(HKEY_CURRENT_USER, subkey.c_str(), "Pendrel", 0);
  EXPECT_FALSE(has("Pendrel"));
  EXPECT_TRUE(has("Other"));
  EXPECT_TRUE(has(""));
  // Gone already: nothing happens.
  delete_value(HKEY_CURRENT_USER, subkey.c_str(), "Pendrel", 0);
  EXPECT_TRUE(has("Other"));
}

TEST_F(DeleteValue, EmptyPartsDoNothingAndNoKeyIsCreated) {
  delete_value(HKEY_CURRENT_USER, subkey.c_str(), "", 0);  // not the default value
  delete_value(HKEY_CURRENT_USER, "", "Pendrel", 0);
  delete_value(nullptr, subkey.c_str(), "Pendrel", 0);
  EXPECT_TRUE(has(""));
  EXPECT_TRUE(has("Pendrel"));
  const std::string missing = subkey + "\\missing";
  delete_value(HKEY_CURRENT_USER, missing.c_str(), "Pendrel", 0);
  HKEY key = nullptr;
  // Opening never creates a key, so success here would mean delete_value had made it.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, missing.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

}  // namespace
