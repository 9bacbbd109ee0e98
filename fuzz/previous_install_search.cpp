// Fuzzes the text rules of the previous-installation search: the entry
// list walk, the fields of each method, the value cuts, the INI path and
// the folder-list items, as the search applies them to each entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "checks/file_search_rules.h"
#include "checks/previous_install_rules.h"

namespace {

int odd_lead(unsigned char c) { return c >= 0x81 && c <= 0x9F; }

void walk_fields(SearchEntryFields& f) {
  char path[260];
  char item[260];
  for (int i = 1; i < f.count; ++i) {
    std::string copy = f.field[i];
    char* value = copy.data();
    if (cut_quoted_value(&value)) cut_to_folder(value, odd_lead);
    copy = f.field[i];
    value = copy.data();
    if (cut_ini_value(&value)) cut_to_folder(value, no_lead_bytes);
    ini_entry_path(f.field[i], "C:\\Token Folder", path, sizeof path, odd_lead);
    search_field_number(f.field[i]);
    const char* cursor = f.field[i];
    for (int n = 0; n < 64 && next_list_item(&cursor, ',', item, sizeof item); ++n) {
      names_search_path(item);
      beyond_depth_limit(item, search_field_number(item));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  SearchEntrySpan span;
  for (const char* cursor = list.c_str(); next_search_entry(&cursor, &span);) {
    std::string entry(span.text, span.length);
    SearchEntryFields f;
    if (split_search_entry(entry.data(), &f)) walk_fields(f);
  }
  return 0;
}
