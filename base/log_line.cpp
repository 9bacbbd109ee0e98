#include "base/log_line.h"

#include "base/text_format.h"

size_t format_log_line(char* out, size_t capacity, const char* format, va_list arguments) {
  // Room for the CR LF and the NUL after the text.
  size_t length = format_text_list(out, capacity - 2, format, arguments);
  if (length > capacity - 3) length = capacity - 3;
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7F) out[i] = ' ';
  }
  out[length] = '\r';
  out[length + 1] = '\n';
  out[length + 2] = '\0';
  return length + 2;
}
