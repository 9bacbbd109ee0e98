// Code points as the bytes of a Windows code page, one at a time and with
// no best fit: a character is written as itself or not at all. Natively
// through the C library's converter (code_page_iconv.cpp), in the Windows
// build through the system's (win32/code_page_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

class CodePageConverter {
 public:
  // `encoding` names the code page: "cp1251", "cp932", ...
  explicit CodePageConverter(const std::string& encoding);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // The system can convert to the code page.
  bool ready() const;
  // Appends the code point's bytes to `out`; false when the code page has
  // no character for it.
  bool append(uint32_t cp, std::string* out);

 private:
  uintptr_t handle_;  // the converter's descriptor, or the code page's number
};
