// The conversions a package description needs: UTF-8 text to the package's
// 8-bit code page, and numbers and bytes written in hexadecimal. Native code.
#pragma once

#include <cstdint>
#include <string>

// The package's code pages, NULL-ended: the Windows ANSI code pages
// "cp1250" to "cp1258", "cp874" and the double-byte "cp932", "cp936",
// "cp949" and "cp950" (the stub shows its texts in the system's code page,
// so a package is made for the users of one), and "latin1" (code points
// U+0000-U+00FF become the byte of the same value, so any byte can be
// written).
extern const char* const ansi_encodings[];
bool is_ansi_encoding(const std::string& encoding);

// Converts UTF-8 to one of those code pages ("cp1252" is the default),
// through the C library's converter (the system's in the Windows build). 0
// with `error` set for a character without a code there: no character is
// replaced by a look-alike.
int utf8_to_ansi(const std::string& utf8, const std::string& encoding, std::string* out, std::string* error);

// The first byte of `text` (in `encoding`) that is one of `set` and stands
// for that character: in the double-byte code pages a second byte of a
// character ("\\" or "|" among them) is no character of its own.
// std::string::npos when there is none.
size_t find_ansi_character(const std::string& text, const std::string& encoding, const char* set);

// "0x" and one to eight hexadecimal digits: a number the description may
// give as a string.
bool is_hex_number_text(const std::string& text);
// The value of such a text. 0 when something other than digits follows the
// "0x".
int parse_hex_number(const std::string& text, int64_t* value);

// Bytes as pairs of hexadecimal digits, spaces between them ignored. 0 with
// `error` set for another character or an odd number of digits.
int parse_hex_bytes(const std::string& text, std::string* out, std::string* error);
