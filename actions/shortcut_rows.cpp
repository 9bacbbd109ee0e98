/*
 * Takes shortcut and pin rows apart and expands the path fields they hold. parse_shortcut_entry
 * walks a row field by field, copying each bounded text into the entry and turning the index, hot
 * key and show command into numbers; it leaves folder tokens as they are. expand_path_field is a
 * separate step that replaces a token by the folder its callback supplies. The rows themselves are
 * not modified, so they can be read again.
 */
#include "actions/shortcut_rows.h"

#include <cstring>

#include "actions/row_text.h"

namespace {

// The field starting at `text`: its length up to the next ';', and whether
// that ';' exists.
size_t field_length(const char* text, int* has_separator) {
  const char* end = std::strchr(text, ';');
  *has_separator = end != nullptr;
  return end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
}

// First '\' of a path that is a whole character (not a trail byte), or null.
const char* first_backslash(const char* text, LeadByteTest is_lead) {
  for (; *text != '\0'; ++text) {
    if (*text == '\\') return text;
    // In a double-byte code page a trail byte can have the same value as '\', so the pair is
    // skipped as one character. The test of text[1] keeps a lone lead byte at the end from
    // carrying the loop past the NUL.
    if (is_lead(static_cast<unsigned char>(*text)) && text[1] != '\0') ++text;
  }
  return nullptr;
}

}  // namespace

int parse_shortcut_entry(const char* row, ShortcutEntry* out) {
  *out = ShortcutEntry{};
  // Zero is a value a row may set, so "not set" needs a negative mark.
  out->show_command = -1;
  // Slot 0 stands for the label, which is passed over; the loop uses slots 1 to 4 only.
  char* const text_fields[] = {nullptr, out->target, out->arguments, out->name, out->icon_file};
  char index[32] = {};
  char hot_key[8] = {};
  char show[32] = {};
  const char* at = row;
  int has_separator = 0;
  for (int field = 0; field <= 5; ++field) {
    size_t length = field_length(at, &has_separator);
    if (!has_separator) return 0;
    if (field >= 1 && field <= 4) copy_row_field(at, length, text_fields[field], path_capacity);
    if (field == 5) copy_row_field(at, length, index, sizeof index);
    at += length + 1;
  }
  out->icon_index = static_cast<uint32_t>(parse_row_number(index));

  size_t length = field_length(at, &has_separator);
  if (!has_separator) return 1;  // no start folder and nothing after it
  copy_row_field(at, length, out->start_folder, sizeof out->start_folder);
  at += length + 1;

  length = field_length(at, &has_separator);
  if (!has_separator) return 0;
  // A field of more than seven characters is copied as empty, which shortcut_hot_key turns into 0.
  copy_row_field(at, length, hot_key, sizeof hot_key);
  out->hot_key = shortcut_hot_key(hot_key);
  at += length + 1;

  length = field_length(at, &has_separator);
  if (has_separator && length > 0 && copy_row_field(at, length, show, sizeof show)) {
    int32_t value = parse_row_number(show);
    if (value >= 0) out->show_command = value;
  }
  return 1;
}

uint16_t shortcut_hot_key(const char* field) {
  constexpr uint16_t ctrl_alt = (0x02 | 0x04) << 8;  // HOTKEYF_CONTROL | HOTKEYF_ALT
  constexpr int key_before_f1 = 0x6F;                // VK_F1 - 1: "F1" is VK_F1
  size_t length = std::strlen(field);
  // Ctrl+Alt is 0x0600, so "A" gives 0x0641, and below "F5" gives 0x0600 | 0x74 = 0x0674. A
  // lower-case letter is not converted to upper case.
  if (length == 1) return static_cast<uint16_t>(ctrl_alt | static_cast<unsigned char>(field[0]));
  if (length == 2 && field[0] == 'F' && field[1] >= '0' && field[1] <= '9')
    return static_cast<uint16_t>(ctrl_alt | (key_before_f1 + (field[1] - '0')));
  return 0;
}

int expand_path_field(const char* field, PathFieldRule rule, TokenFolderFn folder, void* context,
                      LeadByteTest is_lead, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  if (std::strchr(field, '<') == nullptr) return copy_row_field(field, std::strlen(field), out, capacity);
  const char* slash = first_backslash(field, is_lead);
  if (slash == nullptr && rule == path_field_needs_rest) return 0;
  const char* base = folder(field, context);
  if (base == nullptr) base = "";
  if (!copy_row_field(base, std::strlen(base), out, capacity)) return 0;
  if (slash == nullptr) return 1;
  const char* rest = slash + 1;
  size_t have = std::strlen(out);
  int add_separator = have > 0 && !path_ends_with_backslash(out, is_lead);
  // Checking the full length first means neither append below can fail, so their results are not
  // tested. "C:\App" joined to "bin\a.exe" takes 6 + 1 + 9 = 16 characters and needs a capacity of
  // at least 17.
  if (have + (add_separator ? 1 : 0) + std::strlen(rest) >= capacity) {
    out[0] = '\0';
    return 0;
  }
  if (add_separator) append_text(out, capacity, "\\");
  append_text(out, capacity, rest);
  return 1;
}

int is_internet_target(const char* target) { return std::strstr(target, "http://") != nullptr; }

int pin_entry_path(const char* row, char* out, size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  const char* first = std::strchr(row, ';');
  if (first == nullptr) return 0;
  const char* second = std::strchr(first + 1, ';');
  if (second == nullptr) return 0;
  return copy_row_field(first + 1, static_cast<size_t>(second - first - 1), out, capacity);
}
