/*
 * Converts single code points to a Windows code page through WideCharToMultiByte. The handle is
 * just the code page number taken from the encoding's name, so the destructor has nothing to
 * release.
 */
#include <windows.h>

#include <cstdlib>

#include "builder/code_page_converter.h"

// Skips the two letters "cp", so "cp1252" gives 1252.
CodePageConverter::CodePageConverter(const std::string& encoding)
    : handle_(std::strtoul(encoding.c_str() + 2, nullptr, 10)) {}

CodePageConverter::~CodePageConverter() = default;

bool CodePageConverter::ready() const { return IsValidCodePage(static_cast<UINT>(handle_)) != 0; }

bool CodePageConverter::append(uint32_t cp, std::string* out) {
  wchar_t wide[2];
  int count = 1;
  if (cp >= 0x10000) {
    // Above U+FFFF a surrogate pair is needed: U+1F600 becomes D83D DE00.
    wide[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    wide[0] = static_cast<wchar_t>(cp);
  }
  char bytes[16];
  BOOL used_default = FALSE;
  const int length = WideCharToMultiByte(static_cast<UINT>(handle_), WC_NO_BEST_FIT_CHARS, wide, count, bytes,
                                         sizeof bytes, nullptr, &used_default);
  // used_default reports a character without a code in the page; `out` is then left untouched.
  if (length <= 0 || used_default) return false;
  out->append(bytes, static_cast<size_t>(length));
  return true;
}
