// Little-endian numbers appended to a growing byte buffer (a std::string or
// a std::vector<uint8_t>), and read back from a std::string, over the
// tree's byte-order helpers. Native code.
#pragma once

#include <cstdint>
#include <string>

#include "cabinet/byte_order.h"

template <typename Bytes>
void append_le16(Bytes* out, uint16_t value) {
  uint8_t b[2];
  write_le16(b, value);
  out->insert(out->end(), b, b + sizeof(b));
}

template <typename Bytes>
void append_le32(Bytes* out, uint32_t value) {
  uint8_t b[4];
  write_le32(b, value);
  out->insert(out->end(), b, b + sizeof(b));
}

inline uint16_t string_le16(const std::string& bytes, size_t at) {
  return read_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

inline uint32_t string_le32(const std::string& bytes, size_t at) {
  return read_le32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}
