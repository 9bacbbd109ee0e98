// The thorough LZX parser: binary trees find, at every position, the nearest
// match of each length; a shortest-path search over the frame then picks
// literals, matches and repeated-offset matches by their bit costs (which
// come from the previous frame's codes, refined by a second pass).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/cabwriter/lzx_format.h"

namespace lzx {

struct Match {
  uint32_t length;
  uint32_t offset;
};

struct BinaryTrees {
  const uint8_t* data;
  size_t size;
  uint32_t window_mask;
  uint32_t max_offset;
  std::vector<int32_t> head;
  std::vector<int32_t> tree;  // two children per window position
};

struct PathNode {
  uint32_t cost;
  uint32_t from;
  uint32_t formatted;
  uint16_t length;  // 0: reached by a literal
  uint32_t r[3];    // repeated offsets after this step
};

// Per-frame working memory, kept from frame to frame.
struct OptimalScratch {
  std::vector<Match> matches;
  std::vector<uint32_t> first_match;  // per position: index into matches
  std::vector<PathNode> nodes;
};

void binary_trees_init(BinaryTrees* m, const uint8_t* data, size_t size, int window_bits);

// Enters positions [0, end) into the trees (history for the frames after
// them), searching at most `depth` candidates each.
void binary_trees_insert(BinaryTrees* m, size_t end, int depth);

// Parses frame [start, end) into items; r holds the repeated offsets. costs
// is refined as the passes go.
void optimal_parse_frame(BinaryTrees* m, size_t start, size_t end, uint32_t* r,
                         const Settings& st, int slots, CostModel* costs,
                         OptimalScratch* scratch, std::vector<Item>* items);

}  // namespace lzx
