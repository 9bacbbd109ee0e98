/*
 * Turns UTF-8 text into an 8-bit code page and parses hexadecimal numbers and bytes. utf8_to_ansi
 * decodes one code point at a time and hands it to CodePageConverter, except for latin1, which it
 * maps itself. find_ansi_character searches text that is already converted, stepping over
 * double-byte characters. The two hexadecimal parsers share hex_digit and return 0 on failure.
 */
#include "builder/text_conversion.h"

#include <cstdio>
#include <cstring>

#include "builder/code_page_converter.h"

namespace {

// The next code point of `utf8` at *at, moving *at past it. 0 for a bad
// sequence.
int next_code_point(const std::string& utf8, size_t* at, uint32_t* cp) {
  // The lead byte gives the number of bytes that follow, and each of those adds six bits: C3 A9
  // becomes 0x03 << 6 | 0x29 = U+00E9. *at moves only on success.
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

int hex_digit(char c) {
  return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

}  // namespace

const char* const ansi_encodings[] = {"cp1252", "latin1", "cp1250", "cp1251", "cp1253", "cp1254", "cp1255",
                                     "cp1256", "cp1257", "cp1258", "cp874",  "cp932",  "cp936",  "cp949",
                                     "cp950",  nullptr};

bool is_ansi_encoding(const std::string& encoding) {
  for (const char* const* name = ansi_encodings; *name != nullptr; ++name)
    if (encoding == *name) return true;
  return false;
}

int utf8_to_ansi(const std::string& utf8, const std::string& encoding, std::string* out, std::string* error) {
  out->clear();
  if (!is_ansi_encoding(encoding)) return *error = "unknown string encoding " + encoding, 0;
  const bool latin1 = encoding == "latin1";
  CodePageConverter converter(latin1 ? "cp1252" : encoding);
  if (!latin1 && !converter.ready()) return *error = "this system cannot convert to " + encoding, 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    if (!next_code_point(utf8, &i, &cp)) return *error = "invalid UTF-8", 0;
    // The comma expression makes a completed push_back count as true. In latin1 U+00E9 becomes the
    // byte E9, while U+20AC is above 0xFF and is refused. On failure `out` keeps what was
    // converted before.
    const bool converted = latin1 ? cp <= 0xFF && (out->push_back(static_cast<char>(cp)), true) : converter.append(cp, out);
    if (!converted) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "U+%04X", static_cast<unsigned>(cp));
      return *error = std::string("character ") + hex + " has no code in " + encoding, 0;
    }
  }
  return 1;
}

namespace {

// A first byte of a two-byte character in the double-byte code pages.
bool is_lead_byte(unsigned char byte, const std::string& encoding) {
  if (encoding == "cp932") return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  if (encoding == "cp936" || encoding == "cp949" || encoding == "cp950") return byte >= 0x81 && byte <= 0xFE;
  return false;
}

}  // namespace

size_t find_ansi_character(const std::string& text, const std::string& encoding, const char* set) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_lead_byte(static_cast<unsigned char>(text[i]), encoding)) {
      // Skips the second byte as well, since it may have the value of an ASCII character: in cp932
      // the pair 83 5C holds no backslash.
      ++i;
      continue;
    }
    // strchr also finds the terminator of `set`, so a NUL in the text needs its own test to not
    // count as a match.
    if (std::strchr(set, text[i]) != nullptr && text[i] != '\0') return i;
  }
  return std::string::npos;
}

// Looks at the prefix and the length only; parse_hex_number finds out whether digits follow. At
// most ten characters keep the number within 32 bits.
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
    // Two digits make a byte: "4D" gives 4 * 16 + 13 = 77. As spaces are skipped anywhere, "4 D"
    // gives the same.
    if (++digits == 2) out->push_back(static_cast<char>(value)), digits = 0, value = 0;
  }
  if (digits) return *error = "odd number of hexadecimal digits", 0;
  return 1;
}
