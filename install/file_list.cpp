#include "install/file_list.h"

#include <cstdlib>
#include <cstring>

#include "base/windows_versions.h"

namespace {

// One field of a row: [begin, end) of the text.
struct Span {
  const char* begin;
  const char* end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

void copy_span(char* out, size_t capacity, Span s) {
  size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
  std::memcpy(out, s.begin, n);
  out[n] = '\0';
}

// The text up to the next ';' inside [*at, end): 1 with *field set and *at
// moved past the ';', or 0 when no ';' follows.
int take_field(const char** at, const char* end, Span* field) {
  const void* semi = std::memchr(*at, ';', static_cast<size_t>(end - *at));
  if (semi == nullptr) return 0;
  field->begin = *at;
  field->end = static_cast<const char*>(semi);
  *at = field->end + 1;
  return 1;
}

// A decimal field; text that is no number counts as 0.
long decimal(Span s) {
  char digits[24];
  copy_span(digits, sizeof digits, s);
  return std::strtol(digits, nullptr, 10);
}

// The destination of file_field_destination_xp_on for `os_index`: one path
// for XP and later, or up to five '?'-separated paths for XP / Server 2003,
// Vista, 7, 8 and 10.
Span newer_destination(Span field, int32_t os_index) {
  Span none = {field.begin, field.begin};
  if (os_index < windows_xp) return none;
  if (std::memchr(field.begin, '?', field.size()) == nullptr) return field;
  int wanted = os_index <= windows_server_2003 ? 0 : os_index - windows_server_2003;
  if (wanted > 4) return none;
  const char* at = field.begin;
  for (int part = 0;; ++part) {
    const void* q = std::memchr(at, '?', static_cast<size_t>(field.end - at));
    const char* stop = q != nullptr ? static_cast<const char*>(q) : field.end;
    if (part == wanted) return {at, stop};
    if (q == nullptr) return none;
    at = stop + 1;
  }
}

}  // namespace

int next_list_row(const char** cursor, const char** row, size_t* length) {
  if (*cursor == nullptr) return 0;
  const char* bar = std::strchr(*cursor, '|');
  if (bar == nullptr) return 0;
  *row = *cursor;
  *length = static_cast<size_t>(bar - *cursor);
  *cursor = bar + 1;
  return 1;
}

int32_t count_list_rows(const char* text) {
  int32_t n = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) n += *p == '|';
  return n;
}

const char* destination_tail(const char* destination) {
  const char* backslash = std::strchr(destination, '\\');
  return backslash != nullptr ? backslash + 1 : nullptr;
}

int names_fonts_folder(const char* text) {
  return std::strstr(text, "<Fonts>") != nullptr || std::strstr(text, "<fonts>") != nullptr;
}

int parse_file_row(const char* row, size_t length, int32_t os_index, int is_wow64, FileRow* out) {
  std::memset(out, 0, sizeof *out);
  if (length > file_row_max_length) return 0;
  const char* end = row + length;
  const char* at = row;

  // The source: up to the first ';' (a row without one is all source and
  // has no destination).
  Span source = {row, end};
  Span field;
  int more = take_field(&at, end, &field);
  if (more) source = field;
  if (source.size() > file_source_max_length) return 0;
  copy_span(out->source, sizeof out->source, source);
  out->is_folder = length > 0 && row[0] == ';';
  if (!more) return 1;

  // The destination runs to the next ';'; without one the rest is the
  // destination.
  Span destination = {at, end};
  Span field_at[file_field_shared] = {};  // the fields read, by FileRowField
  if (take_field(&at, end, &field)) {
    destination = field;
    int reached = file_field_set_attributes;  // the next field to read
    // The fields up to the 98/Me destination: read while text follows the
    // last ';' and the field is itself followed by ';'.
    while (reached <= file_field_destination_98_me && at < end && take_field(&at, end, &field)) {
      field_at[reached] = field;
      ++reached;
    }
    if (reached > file_field_set_attributes) {
      const Span set = field_at[file_field_set_attributes];
      out->set_attributes = set.size() > 0 && set.begin[0] == '1';
    }
    if (reached > file_field_attributes)
      out->attributes = static_cast<uint32_t>(decimal(field_at[file_field_attributes]));
    if (reached > file_field_flags) out->flags = static_cast<int32_t>(decimal(field_at[file_field_flags]));
    // The 95 destination may end the row; the shared field is looked at only
    // after its ';'.
    if (reached == file_field_destination_95 && at < end) {
      if (take_field(&at, end, &field)) {
        field_at[file_field_destination_95] = field;
        out->shared = at >= end || at[0] != '0';
      } else {
        field_at[file_field_destination_95] = {at, end};
      }
    }
  } else {
    at = end;
  }

  Span chosen = destination;
  Span candidate = {};
  switch (os_index) {
    case windows_95: candidate = field_at[file_field_destination_95]; break;
    case windows_98_me: candidate = field_at[file_field_destination_98_me]; break;
    case windows_2000: candidate = field_at[file_field_destination_2000]; break;
    default: {
      const Span newer = field_at[file_field_destination_xp_on];
      if (newer.begin != nullptr) candidate = newer_destination(newer, os_index);
    }
  }
  if (candidate.begin != nullptr && candidate.size() > 0) chosen = candidate;
  copy_span(out->destination, sizeof out->destination, chosen);

  out->never_overwrite = (out->flags & file_flag_never_overwrite) ? file_flag_never_overwrite : 0;
  out->skip = ((out->flags & file_flag_only_64bit) && !is_wow64) ||
              ((out->flags & file_flag_only_32bit) && is_wow64);
  out->is_font = names_fonts_folder(out->destination);
  return 1;
}
