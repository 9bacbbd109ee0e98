// A small LZX stream writer for the decoder tests: blocks of each type with
// trees the test chooses, literals and matches placed by hand, one data block
// per frame. Bits go most-significant first into 16-bit little-endian words.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/portable/cabinet/canonical_codes.h"
#include "tests/portable/cabinet/codec_harness.h"

namespace lzx_test {

using test_codes::Code;
using test_codes::canonical;

// A complete code giving every one of n symbols a length of ceil(log2 n) or one less.
inline std::vector<uint8_t> flat_lengths(uint32_t n) {
  uint32_t bits = 0;
  while ((1u << bits) < n) ++bits;
  uint32_t shorter = (1u << bits) - n;
  std::vector<uint8_t> lengths(n, static_cast<uint8_t>(bits));
  for (uint32_t i = 0; i < shorter; ++i) lengths[i] = static_cast<uint8_t>(bits - 1);
  return lengths;
}

inline uint32_t extra_bits(uint32_t slot) {
  uint32_t e = slot < 4 ? 0 : (slot - 2) / 2;
  return e > 17 ? 17 : e;
}
inline uint32_t slot_base(uint32_t slot) {
  uint32_t base = 0;
  for (uint32_t i = 0; i < slot; ++i) base += 1u << extra_bits(i);
  return base;
}
inline uint32_t slots_for(uint32_t window_bits) {
  uint32_t total = 4, count = 4;
  while (total < (1u << window_bits)) total += 1u << extra_bits(count++);
  return count;
}

struct Writer {
  uint32_t window_bits;
  uint32_t main_count;
  std::vector<uint8_t> prev_main, prev_length;
  std::vector<Code> main_codes, length_codes, aligned_codes;
  uint32_t block_type = 0;
  bool first = true;
  int64_t e8 = -1;  // translation size, -1 = no translation
  std::vector<uint8_t> bytes;  // the current data block
  uint32_t acc = 0, fill = 0;  // bits not yet in a word
  std::vector<codec_test::Block> blocks;
};

inline Writer make_writer(uint32_t window_bits, int64_t e8 = -1) {
  Writer w;
  w.window_bits = window_bits;
  w.main_count = 256 + 8 * slots_for(window_bits);
  w.prev_main.assign(w.main_count, 0);
  w.prev_length.assign(249, 0);
  w.e8 = e8;
  return w;
}

// The low `count` bits of value, highest first (bits above 31 are zero).
inline void put(Writer& w, uint32_t value, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    w.acc = (w.acc << 1) | (i < 32 ? (value >> i) & 1 : 0);
    if (++w.fill == 16) {
      w.bytes.push_back(static_cast<uint8_t>(w.acc));
      w.bytes.push_back(static_cast<uint8_t>(w.acc >> 8));
      w.acc = 0;
      w.fill = 0;
    }
  }
}
inline void put_code(Writer& w, const Code& c) {
  if (!c.length) throw std::logic_error("symbol without a code");
  put(w, c.bits, c.length);
}
inline void flush_bits(Writer& w) {
  if (w.fill) put(w, 0, 16 - w.fill);
}

// Closes the current data block as one frame of `size` bytes.
inline void end_frame(Writer& w, uint32_t size) {
  flush_bits(w);
  w.blocks.push_back({w.bytes, size});
  w.bytes.clear();
}

inline void header(Writer& w, uint32_t type, uint32_t size) {
  if (w.first) {
    w.first = false;
    if (w.e8 < 0) {
      put(w, 0, 1);
    } else {
      put(w, 1, 1);
      put(w, static_cast<uint32_t>(w.e8) >> 16, 16);
      put(w, static_cast<uint32_t>(w.e8) & 0xFFFF, 16);
    }
  }
  put(w, type, 3);
  put(w, size >> 16, 8);
  put(w, (size >> 8) & 0xFF, 8);
  put(w, size & 0xFF, 8);
  w.block_type = type;
}

// An uncompressed block: the header, padding to the next 16-bit boundary
// (a whole word when already there), R0-R2, the bytes and, for an odd size,
// the padding byte unless pad is false.
inline void uncompressed(Writer& w, const std::vector<uint8_t>& data, uint32_t r0 = 1, uint32_t r1 = 1,
                         uint32_t r2 = 1, bool pad = true) {
  header(w, 3, static_cast<uint32_t>(data.size()));
  put(w, 0, 16 - w.fill);
  for (uint32_t r : {r0, r1, r2})
    for (int i = 0; i < 4; ++i) w.bytes.push_back(static_cast<uint8_t>(r >> (8 * i)));
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
  if ((data.size() & 1) && pad) w.bytes.push_back(0);
}

// Raw bytes of an uncompressed block that goes on into a later data block.
inline void raw_bytes(Writer& w, const std::vector<uint8_t>& data) {
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
}

// The fixed pre-tree the writer uses: 12 codes of 4 bits, 8 of 5.
inline std::vector<uint8_t> pretree_lengths() {
  std::vector<uint8_t> l(20, 4);
  for (int i = 12; i < 20; ++i) l[i] = 5;
  return l;
}

// Sends new lengths for prev[first..last) through the pre-tree; with runs,
// zero runs use symbols 17 and 18 and runs of equal lengths symbol 19.
inline void write_lengths(Writer& w, std::vector<uint8_t>& prev, const std::vector<uint8_t>& lengths,
                          uint32_t first, uint32_t last, bool runs) {
  std::vector<uint8_t> pre = pretree_lengths();
  for (uint8_t l : pre) put(w, l, 4);
  std::vector<Code> pc = canonical(pre);
  uint32_t x = first;
  while (x < last) {
    if (runs) {
      uint32_t same = 1;
      while (x + same < last && lengths[x + same] == lengths[x]) ++same;
      if (lengths[x] == 0 && same >= 20) {
        uint32_t n = same > 51 ? 51 : same;
        put_code(w, pc[18]);
        put(w, n - 20, 5);
        for (uint32_t i = 0; i < n; ++i) prev[x++] = 0;
        continue;
      }
      if (lengths[x] == 0 && same >= 4) {
        uint32_t n = same > 19 ? 19 : same;
        put_code(w, pc[17]);
        put(w, n - 4, 4);
        for (uint32_t i = 0; i < n; ++i) prev[x++] = 0;
        continue;
      }
      if (same >= 4) {
        uint32_t n = same > 5 ? 5 : same;
        put_code(w, pc[19]);
        put(w, n - 4, 1);
        put_code(w, pc[(prev[x] + 17 - lengths[x]) % 17]);
        for (uint32_t i = 0; i < n; ++i) prev[x + i] = lengths[x];
        x += n;
        continue;
      }
    }
    put_code(w, pc[(prev[x] + 17 - lengths[x]) % 17]);
    prev[x] = lengths[x];
    ++x;
  }
}

struct Trees {
  std::vector<uint8_t> main;     // empty = flat
  std::vector<uint8_t> length;   // empty = flat
  std::vector<uint8_t> aligned;  // empty = flat (aligned blocks only)
  bool runs = false;
};

// A verbatim (type 1) or aligned-offset (type 2) block header with its trees.
inline void tree_block(Writer& w, uint32_t type, uint32_t size, Trees t = {}) {
  if (t.main.empty()) t.main = flat_lengths(w.main_count);
  if (t.length.empty()) t.length = flat_lengths(249);
  if (t.aligned.empty()) t.aligned = flat_lengths(8);
  header(w, type, size);
  if (type == 2) {
    for (uint8_t l : t.aligned) put(w, l, 3);
    w.aligned_codes = canonical(t.aligned);
  }
  write_lengths(w, w.prev_main, t.main, 0, 256, t.runs);
  write_lengths(w, w.prev_main, t.main, 256, w.main_count, t.runs);
  write_lengths(w, w.prev_length, t.length, 0, 249, t.runs);
  w.main_codes = canonical(t.main);
  w.length_codes = canonical(t.length);
}

inline void literal(Writer& w, uint8_t byte) { put_code(w, w.main_codes[byte]); }

// A match through position slot `slot` (0-2: repeated offsets R0-R2; then
// `formatted` is the offset + 2 and picks the slot itself when slot < 0).
inline void match_symbol(Writer& w, uint32_t length, uint32_t slot) {
  uint32_t header_len = length - 2 > 7 ? 7 : length - 2;
  put_code(w, w.main_codes[256 + slot * 8 + header_len]);
  if (header_len == 7) put_code(w, w.length_codes[length - 9]);
}

inline void repeat_match(Writer& w, uint32_t length, uint32_t which) { match_symbol(w, length, which); }

inline void match(Writer& w, uint32_t length, uint32_t offset) {
  uint32_t formatted = offset + 2;
  uint32_t slot = 3;
  while (slot_base(slot + 1) <= formatted) ++slot;
  match_symbol(w, length, slot);
  uint32_t extra = extra_bits(slot);
  uint32_t value = formatted - slot_base(slot);
  if (w.block_type == 2 && extra >= 3) {
    if (extra > 3) put(w, value >> 3, extra - 3);
    put_code(w, w.aligned_codes[value & 7]);
  } else if (extra) {
    put(w, value, extra);
  }
}

}  // namespace lzx_test
