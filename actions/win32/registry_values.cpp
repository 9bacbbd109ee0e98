#include "actions/win32/registry_values.h"

#include "actions/registry_rows.h"
#include "base/win32/registry_access.h"

namespace {

int set_text_value(HKEY root, const char* subkey, const char* name, const char* text, DWORD type, int view64) {
  return set_value(root, subkey, name, type, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(lstrlenA(text) + 1),
            view64);
}

}  // namespace

int set_value(HKEY root, const char* subkey, const char* name, DWORD type, const BYTE* bytes, DWORD length,
              int view64) {
  if (root == nullptr) return 0;
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, full_registry_access(view64), nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return 0;
  const LONG result = RegSetValueExA(key, name, 0, type, bytes, length);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

int set_string_value(HKEY root, const char* subkey, const char* name, const char* text, int view64) {
  return set_text_value(root, subkey, name, text, REG_SZ, view64);
}

void set_expandable_string_value(HKEY root, const char* subkey, const char* name, const char* text, int view64) {
  set_text_value(root, subkey, name, text, REG_EXPAND_SZ, view64);
}

void delete_value(HKEY root, const char* subkey, const char* name, int view64) {
  // An empty subkey would open the root key itself, and an empty name would mean the key's default
  // value, so both are refused.
  if (root == nullptr || subkey == nullptr || subkey[0] == '\0' || name == nullptr || name[0] == '\0') return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, full_registry_access(view64), &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}
