#include "cabinet/entry_name.h"

#include <cstring>

// Windows drops trailing dots and spaces from path components, so ".. " and
// "..." reach the parent folder as surely as "..": a component made of dots
// and spaces only, with two dots or more, counts as a parent reference.
static int is_parent_component(const char* begin, const char* end) {
  int dots = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.') ++dots;
    else if (*p != ' ') return 0;
  }
  return dots >= 2;
}

int is_safe_entry_name(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  if (name[0] == '\\' || name[0] == '/') return 0;
  if (std::strchr(name, ':') != nullptr) return 0;
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (is_parent_component(component, p)) return 0;
      if (*p == '\0') break;
      component = p + 1;
    }
  }
  return 1;
}
