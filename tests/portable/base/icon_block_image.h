// Icon blocks for the tests, laid out as the builder writes them: the
// header with the builder's addresses, then a bitmap header and the colour
// and mask bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline void put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 16 x 16, 32-bit block with the image placed at `base` in the builder's
// memory: 40 + 1024 colour + 64 mask bytes.
inline std::vector<uint8_t> icon_block_at(uint32_t base) {
  const uint32_t size = 40 + 1024 + 64;
  std::vector<uint8_t> block(32 + size, 0);
  put32(&block, 0, 16);
  put32(&block, 4, 16);
  put32(&block, 8, 32);
  put32(&block, 12, base);
  put32(&block, 16, size);
  put32(&block, 20, base);
  put32(&block, 24, base + 40);
  put32(&block, 28, base + 40 + 1024);
  put32(&block, 32, 40);       // biSize
  put32(&block, 36, 16);       // biWidth
  put32(&block, 40, 32);       // biHeight: colour and mask rows
  block[44] = 1;               // biPlanes
  block[46] = 32;              // biBitCount
  return block;
}
