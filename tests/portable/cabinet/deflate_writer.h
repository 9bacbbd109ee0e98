// A small deflate writer for the MSZIP tests: stored, fixed and dynamic
// blocks with literals and matches placed by hand. Bits go least-significant
// first; Huffman codes are sent from their most significant bit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/portable/cabinet/canonical_codes.h"

namespace deflate_test {

// Raw deflate bytes; the MSZIP block is "CK" followed by them.
struct Writer {
  // Holds whole bytes only. Bits still waiting are in acc, so call flush after the last block or
  // they are missing from the output.
  std::vector<uint8_t> bytes;
  // fill is the number of waiting bits, 0 to 7 between calls.
  uint32_t acc = 0, fill = 0;
};

// The low `count` bits of value, lowest first (bits above 31 are zero).
inline void put(Writer& w, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test on i.
    w.acc |= (i < 32 ? (value >> i) & 1 : 0) << w.fill;
    if (++w.fill == 8) {
      w.bytes.push_back(static_cast<uint8_t>(w.acc));
      w.acc = 0;
      w.fill = 0;
    }
  }
}

// Sends the top bit first, the reverse of put: code 10 of length 2 goes out as 1, then 0. A length
// of 0 means the test used a symbol its table leaves out.
inline void put_code(Writer& w, uint32_t code, uint32_t length) {
  if (!length) throw std::logic_error("symbol without a code");
  for (uint32_t i = length; i-- > 0;) put(w, (code >> i) & 1, 1);
}

// Fills the current byte with zero bits and does nothing at a byte boundary.
inline void flush(Writer& w) {
  if (w.fill) put(w, 0, 8 - w.fill);
}

using test_codes::Code;
using test_codes::canonical;

// The fixed lengths that deflate prescribes. They form a complete code: 152 symbols of 8 bits, 112
// of 9 and 24 of 7.
inline std::vector<uint8_t> fixed_literal_lengths() {
  std::vector<uint8_t> l(288);
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

// Use these with literal, match and end_of_block until the next block header is written.
struct Tables {
  std::vector<Code> literal, distance;
};

inline void stored(Writer& w, const std::vector<uint8_t>& data, bool final_block) {
  put(w, final_block ? 1 : 0, 1);
  put(w, 0, 2);
  // The length must start on a byte boundary, and the bytes below bypass acc.
  flush(w);
  uint32_t n = static_cast<uint32_t>(data.size());
  // The length and its complement, low byte first: 5 bytes give 05 00 FA FF. The length has 16
  // bits, so data may have at most 65535 bytes.
  for (uint32_t v : {n & 0xFF, n >> 8, ~n & 0xFF, (~n >> 8) & 0xFF}) w.bytes.push_back(static_cast<uint8_t>(v));
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
}

inline Tables fixed_block(Writer& w, bool final_block) {
  put(w, final_block ? 1 : 0, 1);
  put(w, 1, 2);
  return {canonical(fixed_literal_lengths()), canonical(std::vector<uint8_t>(30, 5))};
}

// A dynamic block header; the code lengths go out one by one, except runs
// of zeros (17, 18) and repeats (16) when `runs` is set.
inline Tables dynamic_block(Writer& w, bool final_block, const std::vector<uint8_t>& literal,
                            const std::vector<uint8_t>& distance, bool runs = true) {
  put(w, final_block ? 1 : 0, 1);
  put(w, 2, 2);
  // literal needs at least 257 entries and distance at least one, or these subtractions wrap. 286
  // literal lengths are sent as 29.
  put(w, static_cast<uint32_t>(literal.size() - 257), 5);
  put(w, static_cast<uint32_t>(distance.size() - 1), 5);
  // Code-length code: 13 codes of 4 bits and 6 of 5, a complete set.
  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<uint8_t> cl(19);
  for (int i = 0; i < 19; ++i) cl[i] = i < 13 ? 4 : 5;
  // All 19 lengths are sent, in the order deflate prescribes.
  put(w, 19 - 4, 4);
  for (int i = 0; i < 19; ++i) put(w, cl[order[i]], 3);
  std::vector<Code> clc = canonical(cl);
  // Both lists form one sequence, so a run may cross from the literal lengths into the distance
  // lengths.
  std::vector<uint8_t> all(literal);
  all.insert(all.end(), distance.begin(), distance.end());
  size_t i = 0;
  while (i < all.size()) {
    size_t same = 1;
    while (i + same < all.size() && all[i + same] == all[i]) ++same;
    if (runs && all[i] == 0 && same >= 11) {
      // 150 zeros become a run of 138 and one of 12.
      size_t n = same > 138 ? 138 : same;
      put_code(w, clc[18].bits, clc[18].length);
      put(w, static_cast<uint32_t>(n - 11), 7);
      i += n;
    } else if (runs && all[i] == 0 && same >= 3) {
      size_t n = same > 10 ? 10 : same;
      put_code(w, clc[17].bits, clc[17].length);
      put(w, static_cast<uint32_t>(n - 3), 3);
      i += n;
    } else if (runs && i > 0 && all[i] == all[i - 1] && same >= 3) {
      // A repeat copies the length before it, so the first of a run goes out alone. Eight equal
      // lengths at the start become one single, a repeat of 6 and one more single.
      size_t n = same > 6 ? 6 : same;
      put_code(w, clc[16].bits, clc[16].length);
      put(w, static_cast<uint32_t>(n - 3), 2);
      i += n;
    } else {
      put_code(w, clc[all[i]].bits, clc[all[i]].length);
      ++i;
    }
  }
  return {canonical(literal), canonical(distance)};
}

inline void literal(Writer& w, const Tables& t, uint8_t byte) {
  put_code(w, t.literal[byte].bits, t.literal[byte].length);
}

// Fixed and dynamic blocks must end with symbol 256; stored blocks have none.
inline void end_of_block(Writer& w, const Tables& t) { put_code(w, t.literal[256].bits, t.literal[256].length); }

// length must be 3 to 258 and distance 1 to 32768; smaller values would run the searches off the
// front of the tables.
inline void match(Writer& w, const Tables& t, uint32_t length, uint32_t distance) {
  static const uint16_t lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint16_t dbase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const uint8_t dextra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  // Finds the last base that is not above the length. Length 20 gives base 19, symbol 269 and the
  // extra value 1 in 2 bits.
  int ls = 28;
  while (lbase[ls] > length) --ls;
  put_code(w, t.literal[257 + ls].bits, t.literal[257 + ls].length);
  put(w, length - lbase[ls], lextra[ls]);
  // Distance 100 gives base 97, symbol 13 and the extra value 3 in 5 bits.
  int ds = 29;
  while (dbase[ds] > distance) --ds;
  put_code(w, t.distance[ds].bits, t.distance[ds].length);
  put(w, distance - dbase[ds], dextra[ds]);
}

}  // namespace deflate_test
