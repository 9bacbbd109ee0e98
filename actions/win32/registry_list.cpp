/*
 * Writes the package's registry list. apply_registry_list cuts the loaded block into rows and
 * fields in place and passes each usable row to apply_registry_entry, which resolves the root,
 * converts the data and writes the value. A bad row is logged and the walk goes on.
 */
#include "actions/registry_rows.h"
#include "actions/win32/registry_values.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"

void apply_registry_entry(char* key, const char* name, const char* data, const char* type, int view64) {
  char* subkey = nullptr;
  int written = 0;
  // The split cuts the key text itself: "ROOT\A\B" leaves key as "ROOT" and subkey as "A\B", which
  // is why the log line below prints the two separately.
  if (split_registry_key(key, &subkey)) {
    HKEY root = root_key_from_name(key);
    RegistryValue value;
    if (root != nullptr && convert_registry_value(type, data, expand_run_token, nullptr, &value)) {
      written = set_value(root, subkey, registry_value_name(name), value.type, value.bytes, value.length, view64);
      free_registry_value(&value);
    }
  }
  log_line("registry %s\\%s \"%s\": %s", key, subkey != nullptr ? subkey : "", name,
           written ? "written" : "not written");
}

int apply_registry_list() {
  LoadedDataBlock& block = data_blocks[registry_block];
  if (block.data == nullptr || block.length == 0) return 1;
  char* cursor = reinterpret_cast<char*>(block.data);
  const char* end = cursor + block.length;
  while (char* text = next_registry_list_row(&cursor, end)) {
    RegistryRow row;
    if (!split_registry_row(text, &row)) {
      log_line("registry row: malformed");
      continue;
    }
    // 32-bit Windows has no 64-bit view to write to.
    if (row.view64 && !is_wow64) {
      log_line("registry %s \"%s\": skipped (64-bit)", row.key, row.name);
      continue;
    }
    apply_registry_entry(row.key, row.name, row.data, row.type, row.view64);
  }
  return 1;
}
