/*
 * Cuts the search list into entries and fields, and trims found values down to a folder, working
 * on the caller's buffers without allocating. An entry is first delimited by next_search_entry,
 * then copied by the caller, because split_search_entry writes terminators into the text it is
 * given. The fields and trimmed values are pointers into that same text and last only as long as
 * it does.
 */
#include "checks/previous_install_rules.h"

#include <cstring>

int next_search_entry(const char** cursor, SearchEntrySpan* entry) {
  const char* start = *cursor;
  const char* bar = std::strchr(start, '|');
  if (bar == nullptr) return 0;
  entry->text = start;
  entry->length = static_cast<size_t>(bar - start);
  *cursor = bar + 1;
  return 1;
}

int search_fields_needed(char method) {
  switch (method) {
    case method_registry: return 4;
    case method_ini: return 5;
    case method_namespace: return 6;
    case method_locate: return 3;
    case method_folder_list: return 6;
    case method_running: return 2;
    default: return 1;
  }
}

int split_search_entry(char* entry, SearchEntryFields* out) {
  const int needed = search_fields_needed(entry[0]);
  // The optional registry flag is asked for but not required: "0;key;name;0" yields 4 fields and
  // passes, and with ";Y" added it yields 5.
  const int wanted = entry[0] == method_registry ? needed + 1 : needed;
  out->count = 0;
  char* field = entry;
  while (field != nullptr && out->count < wanted) {
    out->field[out->count++] = field;
    if (out->count == wanted) break;  // the last one keeps its ';'
    char* semicolon = std::strchr(field, ';');
    if (semicolon != nullptr) *semicolon = '\0';
    field = semicolon != nullptr ? semicolon + 1 : nullptr;
  }
  // Unfilled slots become null, so an absent optional field can be told from an empty one.
  for (int i = out->count; i < search_field_capacity; ++i) out->field[i] = nullptr;
  return out->count >= needed;
}

int cut_quoted_value(char** value) {
  if (**value != '"') return 1;
  char* closing = std::strchr(*value + 1, '"');
  if (closing == nullptr) return 0;
  *closing = '\0';
  ++*value;
  return 1;
}

int cut_ini_value(char** value) {
  if (**value == '"') return cut_quoted_value(value);
  char* blank = std::strchr(*value, ' ');
  if (blank != nullptr) *blank = '\0';
  return 1;
}

void cut_to_folder(char* value, LeadByteTest is_lead) {
  char* last = nullptr;
  for (char* p = value; *p != '\0'; ++p) {
    if (is_lead(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      ++p;
      continue;
    }
    // "C:\App\run.exe" is cut to "C:\App".
    if (*p == '\\') last = p;
  }
  if (last != nullptr) *last = '\0';
}

void ini_entry_path(const char* field, const char* token_folder, char* out, size_t capacity,
                    LeadByteTest is_lead) {
  out[0] = '\0';
  if (std::strchr(field, '<') == nullptr) {
    std::strncat(out, field, capacity - 1);
    return;
  }
  // For "<T>\a.ini" the rest is "\a.ini"; for "<T>a.ini", which has no backslash, it is "a.ini".
  const char* rest = std::strchr(field, '\\');
  if (rest == nullptr) {
    rest = std::strchr(field, '>');
    rest = rest != nullptr ? rest + 1 : "";
  }
  std::strncat(out, token_folder != nullptr ? token_folder : "", capacity - 1);
  if (*rest != '\0') append_path(out, capacity, rest, is_lead);
}

int32_t search_field_number(const char* text) {
  int32_t value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
    // The check leaves room for one more digit of up to 9: "2147483647" stops at 214748364.
    if (value > (INT32_MAX - 9) / 10) break;  // a larger number keeps its leading digits
    value = value * 10 + (*text - '0');
  }
  return value;
}
