// The MD5 of a byte range as 32 lower-case hex digits, through the cabinet
// library's MD5: what the corpus lists and the tests compare against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cabinet/md5.h"

inline std::string md5_text(const void* data, size_t size) {
  Md5 md5;
  md5_start(&md5);
  md5_update(&md5, data, size);
  uint8_t digest[16];
  char text[33];
  md5_finish(&md5, digest);
  md5_hex(digest, text);
  return text;
}
