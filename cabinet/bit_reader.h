// The bit reader of the MSZIP and LZX decoders: a 64-bit buffer loaded from
// one data block, in the bit order of the format. Deflate (MSZIP) takes bits
// least-significant first from bytes, the next bit at the bottom of the
// buffer; LZX takes them most-significant first from 16-bit little-endian
// words, the next bit at the top. Units past the end of the block read as
// zero so that look-ahead is free; `limit` marks the first of them, and
// consuming bits from there on is truncation. The bit order is the one the
// Huffman tables are built for (huffman.h): least-significant first goes with
// bytes, most-significant first with words. Portable code: no Windows header.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "cabinet/byte_order.h"
#include "cabinet/huffman.h"

template <HuffmanBitOrder order>
struct BitReader {
  static constexpr bool lsb = order == huffman_lsb_first;
  static constexpr uint32_t unit_bytes = lsb ? 1 : 2;
  static constexpr uint32_t no_limit = 0xFFFFFFFFu;

  uint64_t buffer;
  uint32_t count;  // valid bits in buffer
  uint32_t pos;    // next byte to load (may pass length)
  uint32_t length;
  uint32_t limit;  // first byte of the zero units, no_limit until one was supplied
  const uint8_t* data;
};

using DeflateBitReader = BitReader<huffman_lsb_first>;
using LzxBitReader = BitReader<huffman_msb_first>;

namespace bit_reader_detail {

// Eight bytes in the order the buffer takes them: for bytes, the first in the
// lowest bits; for words w0 = b0|b1<<8 ... w3, the first word in the top bits.
template <HuffmanBitOrder order>
inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  if constexpr (order == huffman_msb_first) {
    v = (v >> 32) | (v << 32);
    v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
  }
  return v;
}

}  // namespace bit_reader_detail

// Starts the bits at byte `at` of the same block.
template <HuffmanBitOrder order>
inline void restart_bits(BitReader<order>& b, uint32_t at) {
  b.buffer = 0;
  b.count = 0;
  b.pos = at;
  b.limit = BitReader<order>::no_limit;
}

// Starts the bits at byte `at` of data[0..length).
template <HuffmanBitOrder order>
inline void start_bits(BitReader<order>& b, const uint8_t* data, uint32_t length, uint32_t at) {
  b.length = length;
  b.data = data;
  restart_bits(b, at);
}

// Loads whole units until the buffer holds at least 64 - 8 bits (bytes) or
// more than 64 - 16 bits (words). Needs no more than that in it already.
template <HuffmanBitOrder order>
inline void load_units(BitReader<order>& b) {
  using Reader = BitReader<order>;
  if (b.pos + 8 <= b.length) {
    const uint64_t next = bit_reader_detail::load8<order>(b.data + b.pos);
    if constexpr (Reader::lsb) {
      b.buffer |= next << b.count;
      b.pos += (63 - b.count) >> 3;
      b.count |= 56;
    } else {
      b.buffer |= next >> b.count;
      const uint32_t words = (64 - b.count) >> 4;
      b.pos += words * 2;
      b.count += words * 16;
    }
    return;
  }
  while (Reader::lsb ? b.count < 56 : b.count <= 48) {
    uint64_t unit = 0;
    if (b.pos + Reader::unit_bytes <= b.length) {
      unit = Reader::lsb ? b.data[b.pos] : read_le16(b.data + b.pos);
    } else if (b.limit > b.pos) {
      b.limit = b.pos;
    }
    if constexpr (Reader::lsb) {
      b.buffer |= unit << b.count;
    } else {
      b.buffer |= unit << (48 - b.count);
    }
    b.pos += Reader::unit_bytes;
    b.count += Reader::unit_bytes * 8;
  }
}

// Fills the buffer when it runs low: afterwards it holds at least 56 bits
// (bytes) or 49 (words).
template <HuffmanBitOrder order>
inline void refill(BitReader<order>& b) {
  if (BitReader<order>::lsb ? b.count < 56 : b.count <= 48) load_units(b);
}

// The next `bits` bits, not consumed (1 <= bits <= 32).
template <HuffmanBitOrder order>
inline uint32_t peek(const BitReader<order>& b, uint32_t bits) {
  if constexpr (BitReader<order>::lsb) {
    return static_cast<uint32_t>(b.buffer & ((uint64_t{1} << bits) - 1));
  } else {
    return static_cast<uint32_t>(b.buffer >> (64 - bits));
  }
}

template <HuffmanBitOrder order>
inline void consume(BitReader<order>& b, uint32_t bits) {
  if constexpr (BitReader<order>::lsb) {
    b.buffer >>= bits;
  } else {
    b.buffer <<= bits;
  }
  b.count -= bits;
}

template <HuffmanBitOrder order>
inline uint32_t take(BitReader<order>& b, uint32_t bits) {
  uint32_t v = peek(b, bits);
  consume(b, bits);
  return v;
}

// More bits consumed than the block holds.
template <HuffmanBitOrder order>
inline bool truncated(const BitReader<order>& b) {
  if (b.limit == BitReader<order>::no_limit) return false;
  return static_cast<uint64_t>(b.pos) * 8 - b.count > static_cast<uint64_t>(b.limit) * 8;
}

// One Huffman symbol through a table of huffman.h laid out for this bit
// order; -1 for a code that does not exist. Needs the code's bits buffered.
template <HuffmanBitOrder order>
inline int32_t decode_symbol(BitReader<order>& b, const uint32_t* table, uint32_t root_bits) {
  uint32_t e = table[peek(b, root_bits)];
  if (e & huffman_special) {
    if (e & huffman_invalid) return -1;
    consume(b, root_bits);
    e = table[(e >> 16) + peek(b, (e >> 8) & 15)];
    if (e & huffman_special) return -1;
  }
  consume(b, e & 31);
  return static_cast<int32_t>(e >> 16);
}
