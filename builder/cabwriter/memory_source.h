// The stream source of bytes held in memory, for the compressors' in-memory
// forms: each call hands on the next `count` bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct MemorySource {
  const uint8_t* data;
  size_t at = 0;

  int operator()(uint8_t* out, size_t count) {
    std::memcpy(out, data + at, count);
    at += count;
    return 1;
  }
};
