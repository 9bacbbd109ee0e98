/*
 * Expands folder tokens in paths and merges a package's folders into a search path value.
 * build_system_path copies each ';'-separated entry into a local buffer, expands it there with
 * expand_path_text, and adds it only if the old value does not already hold it. The result grows
 * in a ByteBuffer that the caller releases.
 */
#include "actions/path_rules.h"

#include <cstring>

#include "base/text_case.h"

namespace {

// The first place of `needle` in `haystack`, ASCII letters compared without case.
const char* find_ignoring_case(const char* haystack, const char* needle, size_t needle_length) {
  // The position of the ending NUL is tried as well, so an empty needle matches at once.
  for (const char* at = haystack;; ++at) {
    size_t i = 0;
    while (i < needle_length && at[i] != '\0' && fold_ascii_case(at[i]) == fold_ascii_case(needle[i])) ++i;
    if (i == needle_length) return at;
    if (*at == '\0') return nullptr;
  }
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
  // Built apart from `text`, since the tail is still read from there. With the folder "C:\App",
  // "<T>\bin" becomes "C:\App", then "\", then "bin".
  ByteBuffer out{};
  byte_buffer_append(&out, text, static_cast<size_t>(open - text));
  byte_buffer_append_text(&out, folder != nullptr ? folder : "");
  if (!path_ends_with_backslash(byte_buffer_text(&out), is_lead)) byte_buffer_append_byte(&out, '\\');
  byte_buffer_append_text(&out, slash != nullptr ? slash + 1 : close + 1);
  // The strict comparison leaves room for the NUL, which the copy includes.
  int fits = !out.failed && out.size < capacity;
  if (fits) std::memcpy(text, byte_buffer_text(&out), out.size + 1);
  byte_buffer_release(&out);
  return fits;
}

SystemPathUpdate build_system_path(const char* old_value, const char* entries, int insert_mode,
                                   ExpandTokenFn expand, void* context, LeadByteTest is_lead) {
  SystemPathUpdate u{};
  u.expandable = std::strchr(entries, '%') != nullptr || (old_value != nullptr && std::strchr(old_value, '%') != nullptr);
  const char* old = old_value != nullptr ? old_value : "";
  size_t old_length = std::strlen(old);
  int after = insert_mode != path_insert_before;  // any other mode keeps the old value first
  if (after && old_value != nullptr) {
    byte_buffer_append(&u.value, old, old_length);
    // With the old value "C:\A" and the entries "C:\B;C:\A", this gives "C:\A;", and the loop adds
    // only "C:\B;". The value can thus gain a ';' with no folder added, so `changed` decides, not
    // a comparison of texts.
    if (old_length > 0 && old[old_length - 1] != ';') byte_buffer_append_byte(&u.value, ';');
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
        size_t entry_length = std::strlen(entry);
        const char* at = find_ignoring_case(old, entry, entry_length);
        // "C:\App" found in "C:\Apple" is followed by 'l', so it does not count as present.
        int present = at != nullptr && (at[entry_length] == '\0' || at[entry_length] == ';');
        if (!present) {
          byte_buffer_append(&u.value, entry, entry_length);
          byte_buffer_append_byte(&u.value, ';');
          u.changed = 1;
        }
      }
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  // Each added folder already ends with ';', so the old value can follow directly.
  if (!after && old_value != nullptr) byte_buffer_append(&u.value, old, old_length);
  if (u.value.failed) u.changed = 0;
  return u;
}
