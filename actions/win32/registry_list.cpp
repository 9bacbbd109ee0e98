#include "actions/registry_rows.h"
#include "actions/win32/registry_values.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_state.h"

namespace {

const char* expand_token(const char* text, int* flag, void*) { return expand_folder_token(text, flag); }

}  // namespace

void apply_registry_entry(char* key, const char* name, const char* data, const char* type, int view64) {
  REGSAM access = KEY_ALL_ACCESS | (view64 != 0 ? KEY_WOW64_64KEY : 0);
  char* subkey = nullptr;
  if (!split_registry_key(key, &subkey)) return;
  HKEY root = root_key_from_name(key);
  if (root == nullptr) return;
  RegistryValue value;
  if (!convert_registry_value(type, data, expand_token, nullptr, &value)) return;
  HKEY handle = nullptr;
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &handle, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExA(handle, registry_value_name(name), 0, value.type, value.bytes, value.length);
    RegCloseKey(handle);
  }
  free_registry_value(&value);
}

int apply_registry_list() {
  LoadedDataBlock& block = data_blocks[registry_block];
  if (block.data == nullptr || block.length == 0) return 1;
  char* cursor = reinterpret_cast<char*>(block.data);
  const char* end = cursor + block.length;
  while (char* text = next_registry_list_row(&cursor, end)) {
    RegistryRow row;
    if (!split_registry_row(text, &row)) continue;
    if (row.view64 && !is_wow64) continue;
    apply_registry_entry(row.key, row.name, row.data, row.type, row.view64);
  }
  return 1;
}
