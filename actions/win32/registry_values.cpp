#include "actions/registry_values.h"

namespace {

REGSAM access_mask(int view64) { return KEY_ALL_ACCESS | (view64 != 0 ? KEY_WOW64_64KEY : 0); }

}  // namespace

void delete_value(HKEY root, const char* subkey, const char* name, int view64) {
  if (root == nullptr || subkey == nullptr || subkey[0] == '\0' || name == nullptr || name[0] == '\0') return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, access_mask(view64), &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}
