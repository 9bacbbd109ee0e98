// Match copies shared by the LZ decoders. The bytes just ahead of a match are
// still history (the oldest part of the window), so a copy never writes past
// its own end: wide moves are used only where they stay inside it.
// Portable code: no Windows header.
#pragma once

#include <cstdint>
#include <cstring>

namespace lz {

inline void move8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}

inline void move4(uint8_t* to, const uint8_t* from) {
  uint32_t v;
  std::memcpy(&v, from, 4);
  std::memcpy(to, &v, 4);
}

// Copies length bytes from to - distance to to, front to back, so that a
// distance below length repeats the bytes just made. distance >= 1.
inline void copy_match(uint8_t* to, uint32_t distance, uint32_t length) {
  const uint8_t* from = to - distance;
  if (distance >= 8) {
    if (length >= 8) {
      // Each 8-byte move reads only bytes already final; the last one is
      // placed to end exactly at the match's end.
      uint8_t* last = to + length - 8;
      while (to < last) {
        move8(to, from);
        to += 8;
        from += 8;
      }
      move8(last, last - distance);
    } else if (length >= 4) {
      move4(to, from);
      move4(to + length - 4, from + length - 4);
    } else {
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
  } else if (distance == 1) {
    std::memset(to, from[0], length);
  } else {
    for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

}  // namespace lz
