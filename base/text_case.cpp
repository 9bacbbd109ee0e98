#include "base/text_case.h"

#include <cstring>

int same_span_ignoring_case(const char* a, size_t a_length, const char* b, size_t b_length) {
  if (a_length != b_length) return 0;
  for (size_t i = 0; i < a_length; ++i) {
    if (fold_ascii_case(a[i]) != fold_ascii_case(b[i])) return 0;
  }
  return 1;
}

int same_text_ignoring_case(const char* a, size_t a_length, const char* b) {
  for (size_t i = 0; i < a_length; ++i) {
    // The NUL test keeps the loop from reading past the end of a shorter b.
    if (b[i] == '\0' || fold_ascii_case(a[i]) != fold_ascii_case(b[i])) return 0;
  }
  return b[a_length] == '\0';
}

int same_text_ignoring_case(const char* a, const char* b) {
  return same_text_ignoring_case(a, std::strlen(a), b);
}

int starts_with_ignoring_case(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    // A text shorter than the prefix fails here, its NUL differing from the prefix byte.
    if (fold_ascii_case(*text) != fold_ascii_case(*prefix)) return 0;
  }
  return 1;
}

int contains_ignoring_case(const char* text, const char* part) {
  for (; *text != '\0'; ++text)
    if (starts_with_ignoring_case(text, part)) return 1;
  // Reached with an empty part only when text is empty too, which counts as found.
  return part[0] == '\0';
}

int is_temporary_file_name(const char* name, const char* prefix) {
  if (!starts_with_ignoring_case(name, prefix)) return 0;
  const char* at = name + std::strlen(prefix);
  size_t digits = 0;
  while (digits < 5 && ((at[digits] >= '0' && at[digits] <= '9') ||
                        (fold_ascii_case(at[digits]) >= 'a' && fold_ascii_case(at[digits]) <= 'f'))) {
    ++digits;
  }
  return digits >= 1 && digits <= 4 && same_text_ignoring_case(at + digits, ".tmp");
}
