// MD5 (RFC 1321) for checking extracted files: the cabinet tool's test mode
// and the tests print and compare digests of what the reader wrote.
#pragma once

#include <cstdint>

struct Md5 {
  uint32_t state[4];
  uint64_t length;       // bytes hashed so far
  uint8_t buffer[64];    // a partial block
};

void md5_start(Md5* md5);
void md5_update(Md5* md5, const void* data, uint64_t size);
void md5_finish(Md5* md5, uint8_t digest[16]);
// The digest as 32 lower-case hex digits plus NUL.
void md5_hex(const uint8_t digest[16], char text[33]);
