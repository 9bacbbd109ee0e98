// Little-endian fields in byte vectors, for the tests, tools and benchmarks
// that lay out or take apart file images: thin wrappers over the tree's one
// copy of the byte order (cabinet/byte_order.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/byte_order.h"

namespace le_bytes {

inline uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return read_le16(b.data() + at); }
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return read_le32(b.data() + at); }

inline void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) { write_le16(b.data() + at, static_cast<uint16_t>(v)); }
inline void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) { write_le32(b.data() + at, v); }

inline void append16(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 2);
  set16(b, b.size() - 2, v);
}
inline void append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  set32(b, b.size() - 4, v);
}

}  // namespace le_bytes
