#include "ui/message_format.h"

namespace {

// Appends to a bounded buffer; text past the end is dropped.
struct Output {
  char* out;
  size_t capacity;
  size_t length;
};

void put(Output* o, const char* text, size_t count) {
  size_t room = o->capacity - 1 - o->length;
  if (count > room) count = room;
  for (size_t i = 0; i < count; ++i) o->out[o->length + i] = text[i];
  o->length += count;
}

bool is_one_of(char c, const char* letters) {
  for (; *letters != '\0'; ++letters)
    if (c == *letters) return true;
  return false;
}

size_t length_of(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Copies text with its first placeholder "%<letter>", letter one of
// `letters`, replaced by replace(letter). A formatted text (`formatting`)
// shows "%%" as one '%', which never starts a placeholder; a text that is
// not formatted is copied as it stands. A null replacement leaves the
// placeholder as it stands.
template <typename Replace>
size_t format_one(char* out, size_t capacity, const char* text, bool formatting, const char* letters,
                  Replace replace) {
  if (out == nullptr || capacity == 0) return 0;
  Output o{out, capacity, 0};
  if (text == nullptr) text = "";
  bool replaced = false;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '%' && text[i + 1] == '%') {
      put(&o, text + i, formatting ? 1 : 2);
      ++i;
      continue;
    }
    if (!replaced && text[i] == '%' && text[i + 1] != '\0' && is_one_of(text[i + 1], letters)) {
      const char* value = replace(text[i + 1]);
      if (value != nullptr) {
        put(&o, value, length_of(value));
        replaced = true;
        ++i;
        continue;
      }
    }
    put(&o, text + i, 1);
  }
  out[o.length] = '\0';
  return o.length;
}

// Decimal digits of a number, written backwards from the end of `digits`.
const char* decimal(char (&digits)[16], uint32_t value, bool negative) {
  char* at = digits + sizeof(digits) - 1;
  *at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) *--at = '-';
  return at;
}

}  // namespace

size_t format_with_argument(char* out, size_t capacity, const char* text, const char* argument) {
  return format_one(out, capacity, text, argument != nullptr, "s", [argument](char) { return argument; });
}

size_t format_with_number(char* out, size_t capacity, const char* text, uint32_t number) {
  char digits[16];
  return format_one(out, capacity, text, true, "ud", [&digits, number](char letter) {
    if (letter == 'u') return decimal(digits, number, false);
    int32_t value = static_cast<int32_t>(number);
    // The magnitude of a negative value, without overflowing on INT32_MIN.
    uint32_t magnitude = value < 0 ? 0u - number : number;
    return decimal(digits, magnitude, value < 0);
  });
}
