/*
 * Formats text into a bounded buffer in one pass over the format. Output goes through put, which
 * counts each character but stores only those that fit, so the returned length is the full one
 * even when the text was cut.
 */
#include "base/text_format.h"

#include <cstdint>

namespace {

// The output so far: bytes past the capacity are counted, not stored.
struct Output {
  char* out;
  size_t capacity;
  size_t length;
};

void put(Output* o, char c) {
  // The last byte is kept for the NUL: with capacity 4, "hello" stores "hel" and counts 5.
  if (o->length + 1 < o->capacity) o->out[o->length] = c;
  ++o->length;
}

void put_repeated(Output* o, char c, size_t count) {
  for (size_t i = 0; i < count; ++i) put(o, c);
}

// A number in `base`, at least `width` characters wide, padded with
// `pad` (zeros go after the sign).
void put_number(Output* o, uint32_t value, bool negative, unsigned base, bool upper, size_t width, char pad) {
  // Digits are made lowest first and put out in reverse. A 32-bit value needs at most 10 of them
  // in base 10.
  char digits[12];
  size_t n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[n++] = set[value % base];
    value /= base;
  } while (value != 0);
  size_t used = n + (negative ? 1 : 0);
  size_t fill = width > used ? width - used : 0;
  // Spaces go before the sign and zeros after it: -5 in width 4 gives "  -5" or "-005".
  if (pad == ' ') put_repeated(o, ' ', fill);
  if (negative) put(o, '-');
  if (pad == '0') put_repeated(o, '0', fill);
  while (n > 0) put(o, digits[--n]);
}

}  // namespace

size_t format_text_list(char* out, size_t capacity, const char* format, va_list arguments) {
  Output o = {out, capacity, 0};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      put(&o, *p);
      continue;
    }
    const char* start = p++;
    char pad = ' ';
    if (*p == '0') {
      pad = '0';
      ++p;
    }
    size_t width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
    switch (*p) {
      case '%': put(&o, '%'); break;
      case 'c': {
        // A char argument arrives promoted to int.
        char c = static_cast<char>(va_arg(arguments, int));
        put_repeated(&o, ' ', width > 1 ? width - 1 : 0);
        put(&o, c);
        break;
      }
      case 's': {
        const char* text = va_arg(arguments, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = 0;
        while (text[length] != '\0') ++length;
        put_repeated(&o, ' ', width > length ? width - length : 0);
        for (size_t i = 0; i < length; ++i) put(&o, text[i]);
        break;
      }
      case 'd': {
        int value = va_arg(arguments, int);
        // Negated as unsigned because the lowest int has no positive counterpart; it gives
        // 2147483648.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        put_number(&o, magnitude, value < 0, 10, false, width, pad);
        break;
      }
      case 'u': put_number(&o, va_arg(arguments, unsigned), false, 10, false, width, pad); break;
      case 'x': put_number(&o, va_arg(arguments, unsigned), false, 16, false, width, pad); break;
      case 'X': put_number(&o, va_arg(arguments, unsigned), false, 16, true, width, pad); break;
      default:
        // Not a conversion of ours: the text as it stands.
        for (const char* q = start; q <= p && *q != '\0'; ++q) put(&o, *q);
        // The format ended inside a conversion. Stepping back lets the loop's ++p land on the NUL
        // again instead of passing it.
        if (*p == '\0') --p;
        break;
    }
  }
  // With capacity 0 nothing is written, so out may then be null.
  if (capacity > 0) out[o.length < capacity ? o.length : capacity - 1] = '\0';
  return o.length;
}

size_t format_text(char* out, size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  size_t length = format_text_list(out, capacity, format, arguments);
  va_end(arguments);
  return length;
}
