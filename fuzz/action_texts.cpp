// Fuzzes the text rules of the post-install actions: the registry list walk
// and value conversions, both INI ways, the Path value and the uninstaller
// settings block. The input is split at its first two NULs into the texts
// each rule takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "actions/ini_rules.h"
#include "actions/path_rules.h"
#include "actions/registry_rows.h"
#include "actions/uninstaller_data.h"

namespace {

const char* expand(const char* text, int* flag, void*) {
  if (std::strncmp(text, "<Long>", 6) == 0) {
    static const std::string long_folder(600, 'L');
    return long_folder.c_str();
  }
  if (flag != nullptr) *flag = 1;
  return "C:\\Folder";
}

void profile_write(const char*, const char* key, const char* value, void* context) {
  *static_cast<size_t*>(context) += (key != nullptr ? std::strlen(key) : 0) + (value != nullptr ? std::strlen(value) : 0);
}

int resolve(char* path, int* redirect, void*) {
  *redirect = 1;
  path[0] = 'C';
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\0');
  std::string a = input.substr(0, first);
  std::string b = first == std::string::npos ? std::string() : input.substr(first + 1);
  b = b.substr(0, b.find('\0'));

  // The registry list: exactly the input bytes (no NUL promised at the end).
  std::vector<char> list(input.begin(), input.end());
  char* cursor = list.data();
  while (char* text = next_registry_list_row(&cursor, list.data() + list.size())) {
    RegistryRow row;
    if (!split_registry_row(text, &row)) continue;
    char* subkey = nullptr;
    split_registry_key(row.key, &subkey);
    RegistryValue value;
    if (convert_registry_value(row.type, row.data, expand, nullptr, &value)) free_registry_value(&value);
  }

  ByteBuffer rewritten{};
  rewrite_ini_text(a.data(), a.size(), b.c_str(), expand, nullptr, no_lead_bytes, &rewritten);
  size_t total = rewritten.size;
  byte_buffer_release(&rewritten);
  walk_ini_profile_writes(a.c_str(), profile_write, &total, expand, nullptr);
  SystemPathUpdate update = build_system_path(a.c_str(), b.c_str(), static_cast<int>(size & 3), expand, nullptr, no_lead_bytes);
  total += update.value.size;
  byte_buffer_release(&update.value);

  std::vector<uint8_t> block(data, data + size);
  resolve_uninstaller_settings(block.data(), block.size(), resolve, nullptr);
  ByteBuffer services{};
  service_list_without_passwords(a.c_str(), &services);
  total += services.size;
  byte_buffer_release(&services);
  char installed[260];
  total += static_cast<size_t>(find_installed_file(a.c_str(), b.c_str(), static_cast<int32_t>(size % 10), static_cast<int>(size & 1),
                                                   installed, sizeof installed));
  return total == SIZE_MAX ? 1 : 0;
}
