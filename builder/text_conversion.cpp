#include "builder/text_conversion.h"

#include <cstdio>

namespace {

// Code points 0x80-0x9F of code page 1252 (0 = unassigned there).
const uint16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next code point of `utf8` at *at, moving *at past it. 0 for a bad
// sequence.
int next_code_point(const std::string& utf8, size_t* at, uint32_t* cp) {
  size_t i = *at;
  unsigned char c = static_cast<unsigned char>(utf8[i]);
  size_t extra;
  if (c < 0x80) *cp = c, extra = 0;
  else if ((c & 0xE0) == 0xC0) *cp = c & 0x1F, extra = 1;
  else if ((c & 0xF0) == 0xE0) *cp = c & 0x0F, extra = 2;
  else if ((c & 0xF8) == 0xF0) *cp = c & 0x07, extra = 3;
  else return 0;
  if (extra && i + extra >= utf8.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    *cp = *cp << 6 | (cc & 0x3F);
  }
  *at = i + extra + 1;
  return 1;
}

// The byte of a code point in the encoding, or -1.
int ansi_byte(uint32_t cp, const std::string& encoding) {
  if (encoding == "latin1") return cp <= 0xFF ? static_cast<int>(cp) : -1;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  int byte = -1;
  for (int k = 0; k < 32; ++k)
    if (cp1252_high[k] != 0 && cp1252_high[k] == cp) byte = 0x80 + k;
  return byte;
}

int hex_digit(char c) {
  return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

}  // namespace

int utf8_to_ansi(const std::string& utf8, const std::string& encoding, std::string* out, std::string* error) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    if (!next_code_point(utf8, &i, &cp)) return *error = "invalid UTF-8", 0;
    int byte = ansi_byte(cp, encoding);
    if (byte < 0) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "U+%04X", static_cast<unsigned>(cp));
      return *error = std::string("character ") + hex + " has no code in " + encoding, 0;
    }
    out->push_back(static_cast<char>(byte));
  }
  return 1;
}

bool is_hex_number_text(const std::string& text) {
  return text.rfind("0x", 0) == 0 && text.size() > 2 && text.size() <= 10;
}

int parse_hex_number(const std::string& text, int64_t* value) {
  // Digits only: no sign, no white space, nothing after them.
  uint64_t number = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return 0;
    number = number << 4 | static_cast<uint64_t>(digit);
  }
  *value = static_cast<int64_t>(number);
  return text.size() > 2;
}

int parse_hex_bytes(const std::string& text, std::string* out, std::string* error) {
  out->clear();
  int digits = 0, value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    int d = hex_digit(c);
    if (d < 0) return *error = std::string("not a hexadecimal digit: '") + c + "'", 0;
    value = value * 16 + d;
    if (++digits == 2) out->push_back(static_cast<char>(value)), digits = 0, value = 0;
  }
  if (digits) return *error = "odd number of hexadecimal digits", 0;
  return 1;
}
