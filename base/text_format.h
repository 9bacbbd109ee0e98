// A small bounded formatter for the stub's texts: the snprintf rules for
// the conversions the stub uses (%s, %c, %d, %u, %x, %X, %%, with a '0'
// flag and a width), without the C runtime's own printf and its floating
// point. The result is always NUL-ended within `capacity`; the return
// value is the length the whole text has (so a value >= capacity means it
// was cut), as snprintf's. Any other conversion is copied as it stands.
// Never pass package text as the format. Portable.
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define PENDREL_FORMAT_CHECK(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define PENDREL_FORMAT_CHECK(format_index, first_argument)
#endif

size_t format_text(char* out, size_t capacity, const char* format, ...) PENDREL_FORMAT_CHECK(3, 4);
size_t format_text_list(char* out, size_t capacity, const char* format, va_list arguments);
