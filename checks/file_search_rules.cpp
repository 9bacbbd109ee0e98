/*
 * Cuts lists into items and measures paths for the folder searches, by plain text scans that keep
 * no state between calls.
 */
#include "checks/file_search_rules.h"

#include <cstring>

#include "base/text_case.h"

int path_depth(const char* path) {
  const char* p = path;
  if (p[0] == '\\' && p[1] == '\\') p += 2;
  int depth = 0;
  for (; *p != '\0'; ++p)
    if (*p == '\\') ++depth;
  return depth;
}

int beyond_depth_limit(const char* path, int32_t depth_limit) {
  // Widened to 64 bits so that adding 1 to the largest limit cannot overflow.
  return path_depth(path) > static_cast<int64_t>(depth_limit) + 1;
}

int next_list_item(const char** cursor, char separator, char* out, size_t capacity) {
  const char* start = *cursor;
  if (start == nullptr) return 0;
  const char* end = std::strchr(start, separator);
  const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
  // `capacity` must be at least 1, since 0 would wrap around here.
  const size_t kept = length < capacity ? length : capacity - 1;
  std::memcpy(out, start, kept);
  out[kept] = '\0';
  *cursor = end != nullptr ? end + 1 : nullptr;
  return 1;
}

int names_search_path(const char* entry) { return contains_ignoring_case(entry, "<Path>"); }
