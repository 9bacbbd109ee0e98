#include "actions/path_rules.h"

#include <cstring>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lower_copy(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace

int expand_path_text(char* text, size_t capacity, ExpandTokenFn expand, void* context, int* flag,
                     LeadByteTest is_lead) {
  const char* open = std::strchr(text, '<');
  if (open == nullptr) return 1;
  const char* slash = std::strchr(text, '\\');
  const char* close = std::strchr(text, '>');
  if (slash == nullptr && close == nullptr) return 1;
  const char* folder = expand(open, flag, context);
  std::string out(text, static_cast<size_t>(open - text));
  out += folder != nullptr ? folder : "";
  if (!path_ends_with_backslash(out.c_str(), is_lead)) out += '\\';
  out += slash != nullptr ? slash + 1 : close + 1;
  if (out.size() >= capacity) return 0;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 1;
}

SystemPathUpdate build_system_path(const char* old_value, const char* entries, int insert_mode,
                                   ExpandTokenFn expand, void* context, LeadByteTest is_lead) {
  SystemPathUpdate u;
  u.changed = 0;
  u.expandable = std::strchr(entries, '%') != nullptr || (old_value != nullptr && std::strchr(old_value, '%') != nullptr);
  std::string old = old_value != nullptr ? old_value : "";
  std::string low = lower_copy(old);
  int after = insert_mode != path_insert_before;  // any other mode keeps the old value first
  if (after && old_value != nullptr) {
    u.value = old;
    if (!old.empty() && old.back() != ';') u.value += ';';
  }
  const char* p = entries;
  while (*p != '\0') {
    const char* end = std::strchr(p, ';');
    size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    char entry[expand_path_capacity];
    if (length > 0 && length < sizeof entry) {
      std::memcpy(entry, p, length);
      entry[length] = '\0';
      if (expand_path_text(entry, sizeof entry, expand, context, nullptr, is_lead) && entry[0] != '\0') {
        std::string e = lower_copy(entry);
        size_t at = low.find(e);
        int present = at != std::string::npos && (at + e.size() == low.size() || low[at + e.size()] == ';');
        if (!present) {
          u.value += entry;
          u.value += ';';
          u.changed = 1;
        }
      }
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  if (!after && old_value != nullptr) u.value += old;
  return u;
}
