#include "actions/registry_rows.h"
#include "actions/win32/registry_values.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_state.h"

void apply_registry_entry(char* key, const char* name, const char* data, const char* type, int view64) {
  char* subkey = nullptr;
  if (!split_registry_key(key, &subkey)) return;
  HKEY root = root_key_from_name(key);
  if (root == nullptr) return;
  RegistryValue value;
  if (!convert_registry_value(type, data, expand_run_token, nullptr, &value)) return;
  set_value(root, subkey, registry_value_name(name), value.type, value.bytes, value.length, view64);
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
