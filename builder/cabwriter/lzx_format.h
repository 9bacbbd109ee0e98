// What the LZX compressor's parts share: the format's constants and position
// slots, the parsed symbols, and the bit costs parsers weigh choices with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/lzx_tables.h"

namespace lzx {

constexpr uint32_t frame_size = 32768;
constexpr int min_match = 2;
constexpr int max_match = 257;
constexpr int length_symbols = 249;
constexpr int aligned_symbols = 8;
constexpr int pretree_symbols = 20;
constexpr int max_slots = int(lzx_tables::max_slots);
constexpr int max_main = 256 + 8 * max_slots;

// Number of position slots for a window of 1 << window_bits bytes.
inline int slot_count(int window_bits) { return int(lzx_tables::slot_count(uint32_t(window_bits))); }

// Position slot of a formatted offset (repeat index 0-2, or offset + 2).
inline int slot_of(uint32_t formatted) {
  if (formatted < 4) return int(formatted);
  if (formatted >= 262144) return 36 + int((formatted - 262144) >> 17);
  int high = 31 - __builtin_clz(formatted);
  return 2 * high + int((formatted >> (high - 1)) & 1);
}

// Length of the common prefix of a and b, at most limit bytes (both readable
// for limit bytes).
inline uint32_t common_prefix(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    __builtin_memcpy(&x, a + n, 8);
    __builtin_memcpy(&y, b + n, 8);
    if (x != y) return n + uint32_t(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// One parsed symbol: a literal (length 0, formatted = the byte) or a match.
struct Item {
  uint32_t formatted;
  uint16_t length;
};

// Bit costs of symbols as the last frame's codes would give them.
struct CostModel {
  uint8_t literal[256];
  uint8_t main_match[8 * max_slots];  // by slot * 8 + length header
  uint8_t length[length_symbols];
};

void default_costs(CostModel* c);

inline int match_bits(const CostModel& c, int length, uint32_t formatted) {
  int slot = slot_of(formatted);
  int header = length - min_match < 7 ? length - min_match : 7;
  int bits = c.main_match[slot * 8 + header] + lzx_tables::slots.extra[slot];
  if (header == 7) bits += c.length[length - min_match - 7];
  return bits;
}

// The repeated offsets after a match with this formatted offset.
inline void update_repeats(uint32_t* r, uint32_t formatted) {
  if (formatted == 0) return;
  uint32_t t;
  if (formatted < 3) {
    t = r[0];
    r[0] = r[formatted];
    r[formatted] = t;
    return;
  }
  r[2] = r[1];
  r[1] = r[0];
  r[0] = formatted - 2;
}

// Parser settings by level.
struct Settings {
  int chain;  // match candidates looked at per position
  int nice;   // a match this long is taken at once
  int lazy;   // lazy parser: 1 = look one position ahead before taking a match
  int optimal;  // 1: the cost-based parser
  int passes;   // optimal parser: passes per frame (costs refined from the first)
};

Settings settings_for(int level);

}  // namespace lzx

namespace lzx {

// Costs as codes built from these items would give them (main tree of
// 256 + 8 * slots symbols).
void costs_from_items(const std::vector<Item>& items, int slots, CostModel* c);

}  // namespace lzx
