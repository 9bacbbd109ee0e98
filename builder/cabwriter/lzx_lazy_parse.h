// The fast LZX parser: hash chains over three-byte prefixes, lazy matching
// one position ahead, the repeated offsets tried at every position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/cabwriter/lzx_format.h"

namespace lzx {

struct HashChains {
  const uint8_t* data;
  size_t size;
  uint32_t window_mask;
  uint32_t max_offset;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  size_t inserted;  // positions below this are in the chains
};

void hash_chains_init(HashChains* m, const uint8_t* data, size_t size, int window_bits);

// Parses frame [start, end) into items; r holds the repeated offsets.
void lazy_parse_frame(HashChains* m, size_t start, size_t end, uint32_t* r, const Settings& st,
                      const CostModel& costs, std::vector<Item>* items);

}  // namespace lzx
