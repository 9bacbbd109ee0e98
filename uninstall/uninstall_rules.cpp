#include "uninstall/uninstall_rules.h"

#include <cstring>

#include "base/text_case.h"
#include "base/text_format.h"

const uint8_t uninstall_kind_order[] = {
    entry_running_program, entry_com_server, entry_service,  entry_assembly, entry_path_entry,   entry_ini_entry,
    entry_registry_value, entry_registry_key, entry_pin, entry_shortcut, entry_internet_shortcut, entry_font,
    entry_shared_count, entry_file, entry_folder,
    // Keys that only the shared counts kept from being empty.
    entry_registry_key,
};
const size_t uninstall_kind_count = sizeof uninstall_kind_order;

namespace {

bool is_quiet_word(const char* word, size_t length) {
  static const char* const words[] = {"/S", "/quiet", "/q", "/qn", "/silent", "/verysilent", "-quiet", "-q",
                                      "--quiet", "-silent", "--silent"};
  for (const char* w : words)
    if (same_span_ignoring_case(word, length, w, std::strlen(w))) return true;
  return false;
}

// The next argument: blanks skipped, a quoted one without its quotes.
// Returns the text after it; null at the end or at an open quote.
const char* next_argument(const char* at, const char** start, size_t* length, bool* open_quote) {
  *open_quote = false;
  while (*at == ' ' || *at == '\t') ++at;
  if (*at == '\0') return nullptr;
  if (*at == '"') {
    const char* close = std::strchr(at + 1, '"');
    if (close == nullptr) {
      *open_quote = true;
      return nullptr;
    }
    *start = at + 1;
    *length = static_cast<size_t>(close - at - 1);
    return close + 1;
  }
  *start = at;
  while (*at != '\0' && *at != ' ' && *at != '\t') ++at;
  *length = static_cast<size_t>(at - *start);
  return at;
}

bool take_path(const char* text, size_t length, char* out, size_t capacity) {
  if (length == 0 || length >= capacity) return false;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int parse_uninstall_command_line(const char* arguments, UninstallOptions* out) {
  *out = {};
  const char* at = arguments != nullptr ? arguments : "";
  const char* word;
  size_t length;
  bool open_quote;
  at = next_argument(at, &word, &length, &open_quote);  // the program's own name
  if (at == nullptr) return open_quote ? 0 : 1;
  while ((at = next_argument(at, &word, &length, &open_quote)) != nullptr) {
    char* target = nullptr;
    size_t capacity = 0;
    if (is_quiet_word(word, length)) {
      out->quiet = 1;
    } else if (same_span_ignoring_case(word, length, "-log", 4) || same_span_ignoring_case(word, length, "/log", 4)) {
      target = out->log_path;
      capacity = sizeof out->log_path;
    } else if (same_span_ignoring_case(word, length, "/copy-of", 8)) {
      target = out->copy_of;
      capacity = sizeof out->copy_of;
    }
    if (target == nullptr) continue;
    at = next_argument(at, &word, &length, &open_quote);
    if (at == nullptr || !take_path(word, length, target, capacity)) return 0;
  }
  return open_quote ? 0 : 1;
}

PathVerdict check_record_path(const char* path, size_t length, const char* drives) {
  if (length < 4 || !is_letter(path[0]) || path[1] != ':' || path[2] != '\\') return path_not_full;
  if (std::strchr(drives, fold_ascii_case(path[0]) - 'a' + 'A') == nullptr) return path_other_drive;
  size_t start = 3;
  for (size_t i = 3; i <= length; ++i) {
    const unsigned char c = i < length ? static_cast<unsigned char>(path[i]) : '\\';
    if (c < 0x20 || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return path_bad_character;
    if (c != '\\') continue;
    const size_t part = i - start;
    if (part == 0) return path_bad_component;
    const char last = path[i - 1];
    if (last == '.' || last == ' ') return path_bad_component;  // ".", "..", "name." and "name "
    start = i + 1;
  }
  return path_accepted;
}

bool registry_entry_acceptable(uint32_t root, const char* subkey, size_t length) {
  if (root < 0x80000000u || root > 0x80000006u || root == 0x80000004u) return false;
  if (length == 0) return false;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    const unsigned char c = i < length ? static_cast<unsigned char>(subkey[i]) : '\\';
    if (c < 0x20) return false;
    if (c != '\\') continue;
    const size_t part = i - start;
    if (part == 0 || (part == 1 && subkey[start] == '.') || (part == 2 && subkey[start] == '.' && subkey[start + 1] == '.'))
      return false;
    start = i + 1;
  }
  return true;
}

int self_removal_batch_text(const char* const* files, size_t file_count, const char* const* folders,
                            size_t folder_count, const char* batch_path, char* out, size_t capacity) {
  size_t used = 0;
  out[0] = '\0';
  auto add = [&](size_t written) {
    used += written;
    return used < capacity;
  };
  for (size_t i = 0; i < file_count; ++i) {
    if (!add(format_text(out + used, capacity - used, ":Repeat%u\r\ndel /f /q \"%s\"\r\nif exist \"%s\" goto Repeat%u\r\n",
                         static_cast<unsigned>(i), files[i], files[i], static_cast<unsigned>(i))))
      return 0;
  }
  for (size_t i = 0; i < folder_count; ++i) {
    if (!add(format_text(out + used, capacity - used, "rmdir \"%s\"\r\n", folders[i]))) return 0;
  }
  return add(format_text(out + used, capacity - used, "del \"%s\"", batch_path)) ? 1 : 0;
}

long decode_old_value(const char* text, uint32_t length, uint32_t aux, uint8_t* out) {
  if (!(aux & old_value_is_hex)) {
    std::memcpy(out, text, length);
    return static_cast<long>(length);
  }
  if (length % 2 != 0) return -1;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (uint32_t i = 0; i < length; i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return -1;
    out[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  return static_cast<long>(length / 2);
}

int path_without_entry(const char* path_value, const char* entry, size_t length, ByteBuffer* out) {
  int removed = 0;
  bool first = true;
  for (const char* p = path_value; p != nullptr;) {
    const char* end = std::strchr(p, ';');
    const size_t part = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0 && same_span_ignoring_case(p, part, entry, length)) {
      removed = 1;
    } else if (part > 0 || end != nullptr) {
      if (!first) byte_buffer_append_byte(out, ';');
      byte_buffer_append(out, p, part);
      first = false;
    }
    p = end != nullptr ? end + 1 : nullptr;
  }
  return removed && !out->failed;
}
