// Fuzzes message formatting with package-like texts: the result always ends
// inside its buffer, is NUL-terminated, and has the length reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/message_format.h"
#include "ui/message_layout.h"

namespace {

void check(const char* out, size_t capacity, size_t length) {
  if (length >= capacity || out[length] != '\0' || std::strlen(out) != length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: buffer size; then text, NUL, argument.
  size_t capacity = 1 + data[0] % 64;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = rest.find('\0');
  std::string text = rest.substr(0, split);
  std::string argument = split == std::string::npos ? "" : rest.substr(split + 1);
  argument = argument.substr(0, argument.find('\0'));
  uint32_t number = 0;
  std::memcpy(&number, argument.data(), argument.size() < 4 ? argument.size() : 4);

  // Exactly sized heap buffers, so that a write past the end is caught.
  char* out = static_cast<char*>(std::malloc(capacity));
  check(out, capacity, format_with_argument(out, capacity, text.c_str(), argument.c_str()));
  check(out, capacity, format_with_number(out, capacity, text.c_str(), number));
  std::free(out);

  MessageEntry entry = message_layout[message_internal_error];
  entry.text = text.c_str();
  entry.argument = (data[0] & 0x80) ? argument.c_str() : nullptr;
  char box[message_text_capacity];
  check(box, sizeof(box), message_box_text(&entry, number, box));
  check(box, sizeof(box), message_dialog_text(&entry, box));
  return 0;
}
