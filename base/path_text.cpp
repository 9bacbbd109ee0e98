#include "base/path_text.h"

#include <cstring>

int no_lead_bytes(unsigned char) { return 0; }

namespace {

// 1 when the last whole character of text[0..length) is a '\' (and not the
// trail byte of a double-byte character).
int ends_with_backslash(const char* text, size_t length, LeadByteTest is_lead) {
  int last_is_backslash = 0;
  for (size_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_lead(c) && i + 1 < length) {
      last_is_backslash = 0;
      i += 2;
    } else {
      last_is_backslash = c == '\\';
      ++i;
    }
  }
  return last_is_backslash;
}

// 1 when the last whole character is '\' or '/'.
int ends_with_separator(const char* text, size_t length, LeadByteTest is_lead) {
  if (text[length - 1] == '/') return 1;  // '/' is never a trail byte
  return ends_with_backslash(text, length, is_lead);
}

}  // namespace

int path_ends_with_backslash(const char* text, LeadByteTest is_lead) {
  return ends_with_backslash(text, std::strlen(text), is_lead);
}

size_t append_path(char* path, size_t capacity, const char* part, LeadByteTest is_lead) {
  if (capacity < 2) {
    if (capacity == 1) path[0] = '\0';
    return 0;
  }
  const size_t limit = capacity - 2;  // room for the two NULs
  size_t length = strnlen(path, capacity);
  if (length > limit) length = limit;
  if (length > 0 && !ends_with_separator(path, length, is_lead) && length < limit) {
    path[length++] = '\\';
  }
  if (part[0] == '\\') ++part;
  while (*part != '\0' && length < limit) path[length++] = *part++;
  path[length] = '\0';
  path[length + 1] = '\0';
  return length;
}

namespace {

void copy_bounded(char* out, size_t capacity, const char* text, size_t length) {
  if (out == nullptr || capacity == 0) return;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

void split_path(char* folder, size_t folder_capacity, char* name, size_t name_capacity,
                const char* path, LeadByteTest is_lead) {
  // Walk forwards, a whole character at a time, remembering where the last
  // separator ends: the only safe way to find it in a double-byte text.
  size_t name_start = 0;
  size_t i = 0;
  while (path[i] != '\0') {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (is_lead(c) && path[i + 1] != '\0') {
      i += 2;
      continue;
    }
    ++i;
    if (c == '\\' || c == ':') name_start = i;
  }
  copy_bounded(folder, folder_capacity, path, name_start);
  copy_bounded(name, name_capacity, path + name_start, i - name_start);
}


int walk_folder_path(const char* path, LeadByteTest is_lead, CreateFolderFn create, void* context) {
  size_t length = strnlen(path, path_capacity);
  if (length < 4) return 1;
  if (length >= path_capacity) return 0;

  char copy[path_capacity];
  std::memcpy(copy, path, length);
  if (!ends_with_backslash(copy, length, is_lead)) {
    if (length + 1 >= path_capacity) return 0;
    copy[length++] = '\\';
  }
  copy[length] = '\0';

  int skip = 0;
  int previous_is_backslash = 0;
  size_t component_start = 0;  // first byte after the last '\'
  for (size_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(copy[i]);
    if (is_lead(c) && i + 1 < length) {
      previous_is_backslash = 0;
      i += 2;
      continue;
    }
    if (c != '\\') {
      previous_is_backslash = 0;
      ++i;
      continue;
    }
    if (i == 0 || previous_is_backslash) {
      // "\\server\share": the server name that follows is never created.
      if (i > 0) skip = 1;
    } else if (skip) {
      skip = 0;
    } else if (i - component_start == 1 && copy[component_start] == '.') {
      // A "." component names the folder before it, which exists already.
    } else {
      copy[i] = '\0';
      const int created = create(copy, context);
      copy[i] = '\\';
      if (!created) return 0;
    }
    previous_is_backslash = 1;
    component_start = i + 1;
    ++i;
  }
  return 1;
}
