#include "builder/code_page_converter.h"

#include <iconv.h>

namespace {

iconv_t descriptor(uintptr_t handle) { return reinterpret_cast<iconv_t>(handle); }

}  // namespace

CodePageConverter::CodePageConverter(const std::string& encoding) {
  const std::string name = "CP" + encoding.substr(2);
  handle_ = reinterpret_cast<uintptr_t>(iconv_open(name.c_str(), "UTF-32LE"));
}

CodePageConverter::~CodePageConverter() {
  if (ready()) iconv_close(descriptor(handle_));
}

bool CodePageConverter::ready() const { return descriptor(handle_) != reinterpret_cast<iconv_t>(-1); }

bool CodePageConverter::append(uint32_t cp, std::string* out) {
  char in[4] = {static_cast<char>(cp), static_cast<char>(cp >> 8), static_cast<char>(cp >> 16),
                static_cast<char>(cp >> 24)};
  char bytes[16];
  char* in_at = in;
  char* out_at = bytes;
  size_t in_left = sizeof in, out_left = sizeof bytes;
  iconv(descriptor(handle_), nullptr, nullptr, nullptr, nullptr);
  // Anything but 0 is a failure or a conversion that cannot be undone
  // (a look-alike): the code page lacks the character.
  if (iconv(descriptor(handle_), &in_at, &in_left, &out_at, &out_left) != 0) return false;
  // A stateful code page (1258) may hold a base letter back for a
  // following combining mark: flush it.
  if (iconv(descriptor(handle_), nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1)) return false;
  out->append(bytes, static_cast<size_t>(out_at - bytes));
  return true;
}
