// Tests read what portable code built in a ByteBuffer as a std::string
// (embedded NULs included) and free the buffer.
#pragma once

#include <string>

#include "base/byte_buffer.h"

inline std::string take_byte_buffer(ByteBuffer* buffer) {
  std::string text(byte_buffer_text(buffer), buffer->size);
  byte_buffer_release(buffer);
  return text;
}
