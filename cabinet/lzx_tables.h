// LZX position slots, shared by the decoder and the writer's encoder so that
// both split match offsets into slot and extra bits the same way.
#pragma once

#include <cstdint>

namespace lzx_tables {

// A 2^21 window needs 50 slots, the most any LZX stream has.
inline constexpr uint32_t max_slots = 50;

// base[i]: the first formatted offset of slot i (base[max_slots] is where
// the last slot ends); extra[i]: its extra bits.
struct SlotTables {
  uint32_t base[max_slots + 1];
  uint8_t extra[max_slots + 1];
};

constexpr SlotTables make_slot_tables() {
  SlotTables t{};
  uint32_t base = 0;
  for (uint32_t i = 0; i <= max_slots; ++i) {
    uint32_t extra = i < 4 ? 0 : (i - 2) / 2;
    if (extra > 17) extra = 17;
    t.extra[i] = static_cast<uint8_t>(extra);
    t.base[i] = base;
    base += 1u << extra;
  }
  return t;
}

inline constexpr SlotTables slots = make_slot_tables();

// Position slots for a window of 2^window_bits bytes (15-21): the smallest
// count whose offsets cover it.
constexpr uint32_t slot_count(uint32_t window_bits) {
  uint32_t count = 0;
  while (count < max_slots && slots.base[count] < (1u << window_bits)) ++count;
  return count;
}

static_assert(slot_count(15) == 30 && slot_count(16) == 32 && slot_count(17) == 34 && slot_count(18) == 36 &&
              slot_count(19) == 38 && slot_count(20) == 42 && slot_count(21) == 50);

}  // namespace lzx_tables
