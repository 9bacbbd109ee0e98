/*
 * XORs the little-endian 32-bit words of a byte range into the seed. Because the result can seed
 * another call, a data block's bytes and the rest of its header are summed in two calls.
 */
#include "cabinet/cabinet_reader.h"

namespace cabinet {

uint32_t cabinet_checksum(const uint8_t* data, uint32_t length, uint32_t seed) {
  uint32_t sum = seed;
  uint32_t words = length / 4;
  const uint8_t* p = data;
  for (uint32_t i = 0; i < words; ++i, p += 4) {
    sum ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  // The tail goes in high byte first: three bytes fill bits 16..0, two 8..0.
  uint32_t tail = 0;
  // Tail bytes 01 02 03 give 0x010203.
  switch (length % 4) {
    case 3: tail |= static_cast<uint32_t>(*p++) << 16; [[fallthrough]];
    case 2: tail |= static_cast<uint32_t>(*p++) << 8; [[fallthrough]];
    case 1: tail |= *p; break;
    default: break;
  }
  return sum ^ tail;
}

}  // namespace cabinet
