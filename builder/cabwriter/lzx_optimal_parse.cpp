#include "builder/cabwriter/lzx_optimal_parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lzx {

namespace {

constexpr int hash_bits = 17;
constexpr uint32_t unreached = 0xFFFFFFFFu;
// Repeated-offset matches are also tried this many bytes shorter than their
// full length (a shorter one may leave a better next step).
constexpr uint32_t rep_shorter = 8;
// Of the positions inside a match of the longest length, only this many at
// its end are entered into the trees.
constexpr size_t skip_tail = 32;

constexpr int noise_depth = 4;

// 1 when the bytes' order-0 entropy is above 7.9 bits per byte.
int looks_like_noise(const uint8_t* data, size_t n) {
  if (n < 4096) return 0;
  uint32_t counts[256] = {};
  for (size_t i = 0; i < n; ++i) counts[data[i]]++;
  double bits = 0;
  for (uint32_t c : counts)
    if (c) bits -= double(c) * std::log2(double(c) / double(n));
  return bits > 7.9 * double(n);
}

uint32_t hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - hash_bits);
}

// Inserts position p into the trees. With out given, stores the matches
// found on the way: lengths strictly increasing (3 and up), each with the
// first offset met that gives it. Returns how many were stored.
int advance(BinaryTrees* m, size_t p, int depth, Match* out, int max_out) {
  if (p + 3 > m->size) return 0;
  const uint8_t* here = m->data + p;
  size_t limit = std::min<size_t>(max_match, m->size - p);
  uint32_t h = hash3(here);
  int32_t candidate = m->head[h];
  m->head[h] = int32_t(p);
  int32_t* smaller = &m->tree[2 * (p & m->window_mask)];
  int32_t* larger = smaller + 1;
  size_t smaller_length = 0, larger_length = 0, best = 2;
  int found = 0;
  for (;;) {
    if (candidate < 0 || p - size_t(candidate) > m->max_offset || depth-- <= 0) {
      *smaller = *larger = -1;
      return found;
    }
    const uint8_t* there = m->data + candidate;
    int32_t* pair = &m->tree[2 * (size_t(candidate) & m->window_mask)];
    size_t length = std::min(smaller_length, larger_length);
    length += common_prefix(there + length, here + length, uint32_t(limit - length));
    if (length > best) {
      best = length;
      if (out && found < max_out) out[found++] = {uint32_t(length), uint32_t(p - size_t(candidate))};
      if (length >= limit) {
        // p takes the candidate's place in the tree.
        *smaller = pair[0];
        *larger = pair[1];
        return found;
      }
    }
    if (there[length] < here[length]) {
      *smaller = candidate;
      smaller = pair + 1;
      candidate = *smaller;
      smaller_length = length;
    } else {
      *larger = candidate;
      larger = pair;
      candidate = *larger;
      larger_length = length;
    }
  }
}

void relax(std::vector<PathNode>& nodes, size_t from, size_t to, uint32_t cost, uint16_t length,
           uint32_t formatted) {
  PathNode& node = nodes[to];
  if (cost >= node.cost) return;
  node.cost = cost;
  node.from = uint32_t(from);
  node.length = length;
  node.formatted = formatted;
  std::memcpy(node.r, nodes[from].r, sizeof node.r);
  if (length) update_repeats(node.r, formatted);
}

// The cheapest path through the frame with the matches found.
void shortest_path(const BinaryTrees& m, size_t start, size_t n, const uint32_t* r,
                   const Settings& st, const CostModel& c, OptimalScratch* s,
                   std::vector<Item>* items, uint32_t* r_out) {
  std::vector<PathNode>& nodes = s->nodes;
  nodes.assign(n + 1, PathNode{unreached, 0, 0, 0, {0, 0, 0}});
  nodes[0].cost = 0;
  std::memcpy(nodes[0].r, r, sizeof nodes[0].r);
  const uint8_t* data = m.data;
  for (size_t i = 0; i < n; ++i) {
    const PathNode& node = nodes[i];
    uint32_t base = node.cost;
    size_t pos = start + i;
    relax(nodes, i, i + 1, base + c.literal[data[pos]], 0, data[pos]);
    uint32_t limit = uint32_t(std::min<size_t>(max_match, n - i));
    if (limit < uint32_t(min_match)) continue;
    uint32_t longest = 0;
    uint32_t rep[3];
    std::memcpy(rep, node.r, sizeof rep);
    for (uint32_t k = 0; k < 3; ++k) {
      if (rep[k] > pos) continue;
      uint32_t length = common_prefix(data + pos, data + pos - rep[k], limit);
      if (length < uint32_t(min_match)) continue;
      for (uint32_t l = length; l >= uint32_t(min_match) && l + rep_shorter >= length; --l)
        relax(nodes, i, i + l, base + uint32_t(match_bits(c, int(l), k)), uint16_t(l), k);
      longest = std::max(longest, length);
    }
    uint32_t previous = 2;
    for (uint32_t k = s->first_match[i]; k < s->first_match[i + 1]; ++k) {
      const Match& match = s->matches[k];
      uint32_t formatted = match.offset + 2;
      for (uint32_t q = 0; q < 3; ++q)
        if (rep[q] == match.offset) formatted = q;
      uint32_t top = std::min(match.length, limit);
      for (uint32_t length = previous + 1; length <= top; ++length)
        relax(nodes, i, i + length, base + uint32_t(match_bits(c, int(length), formatted)),
              uint16_t(length), formatted);
      previous = std::max(previous, top);
      longest = std::max(longest, top);
    }
    if (longest >= uint32_t(st.nice)) {
      // Take the long match: nodes inside it are not expanded.
      i += longest - 1;
    }
  }
  // Walk back from the end.
  std::vector<Item> reversed;
  for (size_t at = n; at > 0;) {
    const PathNode& node = nodes[at];
    reversed.push_back({node.formatted, node.length});
    at = node.from;
  }
  items->assign(reversed.rbegin(), reversed.rend());
  std::memcpy(r_out, nodes[n].r, sizeof nodes[n].r);
}

}  // namespace

void binary_trees_init(BinaryTrees* m, const uint8_t* data, size_t size, int window_bits) {
  uint32_t window = 1u << window_bits;
  m->data = data;
  m->size = size;
  m->window_mask = window - 1;
  m->max_offset = window - 3;
  m->head.assign(size_t(1) << hash_bits, -1);
  m->tree.assign(size_t(2) * window, -1);
}

void binary_trees_insert(BinaryTrees* m, size_t end, int depth) {
  for (size_t p = 0; p < end; ++p) advance(m, p, depth, nullptr, 0);
}

void optimal_parse_frame(BinaryTrees* m, size_t start, size_t end, uint32_t* r,
                         const Settings& st, int slots, CostModel* costs,
                         OptimalScratch* scratch, std::vector<Item>* items) {
  size_t n = end - start;
  constexpr int max_per_position = 32;
  scratch->matches.clear();
  scratch->first_match.assign(n + 1, 0);
  Match found[max_per_position];
  size_t skip_until = 0;
  int sparse = 0;
  // Data that looks like noise (already compressed) gets shallow searches:
  // deep ones would find nothing and cost the most there.
  int depth = looks_like_noise(m->data + start, n) ? noise_depth : st.chain;
  int passes = depth == noise_depth ? 1 : st.passes;
  for (size_t i = 0; i < n; ++i) {
    scratch->first_match[i] = uint32_t(scratch->matches.size());
    size_t p = start + i;
    if (p < skip_until) {
      // Inside a long match: entered into the trees without a search, and
      // inside a run of longest matches (long repeats) only near its end.
      if (!sparse || p + skip_tail >= skip_until) advance(m, p, depth, nullptr, 0);
      continue;
    }
    int count = advance(m, p, depth, found, max_per_position);
    scratch->matches.insert(scratch->matches.end(), found, found + count);
    if (count && found[count - 1].length >= uint32_t(st.nice)) {
      skip_until = p + found[count - 1].length;
      sparse = found[count - 1].length == uint32_t(max_match);
    }
  }
  scratch->first_match[n] = uint32_t(scratch->matches.size());
  uint32_t r_in[3];
  std::memcpy(r_in, r, sizeof r_in);
  for (int pass = 0; pass < passes; ++pass) {
    shortest_path(*m, start, n, r_in, st, *costs, scratch, items, r);
    costs_from_items(*items, slots, costs);
  }
}

}  // namespace lzx
