/*
 * Turns symbol counts into code lengths no longer than a limit, then lengths into canonical codes.
 * Lengths come from a plain Huffman tree, rebuilt from flatter weights until it is shallow enough.
 */
#include "builder/cabwriter/huffman_lengths.h"

#include <algorithm>
#include <vector>

namespace {

// Plain Huffman depths by the two-queue method over symbols sorted by weight.
// Returns the largest depth.
int build_depths(const std::vector<uint64_t>& weights, const std::vector<int>& symbols,
                 uint8_t* lengths) {
  size_t n = symbols.size();
  // Nodes 0..n-1 are leaves (sorted), n.. are internal.
  std::vector<uint64_t> weight(2 * n);
  std::vector<int> parent(2 * n, -1);
  for (size_t i = 0; i < n; ++i) weight[i] = weights[i];
  size_t leaf = 0, inner = n, next = n;
  // Takes the lighter front of two sorted queues, leaves and internal nodes. Ties go to the leaf,
  // which keeps the tree shallow. Weights 1, 1, 2, 4 get depths 3, 3, 2, 1.
  auto take = [&]() {
    if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (next < 2 * n - 1) {
    size_t a = take(), b = take();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = int(next);
    ++next;
  }
  std::vector<int> depth(2 * n, 0);
  int deepest = 0;
  // Node 2n-2 is the root at depth 0. A parent has a higher index than its children, so going down
  // finds its depth ready.
  for (size_t i = 2 * n - 2; i-- > 0;) {
    depth[i] = depth[size_t(parent[i])] + 1;
  }
  for (size_t i = 0; i < n; ++i) {
    lengths[symbols[i]] = uint8_t(depth[i]);
    deepest = std::max(deepest, depth[i]);
  }
  return deepest;
}

}  // namespace

void huffman_lengths(const uint32_t* freqs, int count, int limit, uint8_t* lengths) {
  std::vector<int> symbols;
  for (int i = 0; i < count; ++i) {
    lengths[i] = 0;
    if (freqs[i]) symbols.push_back(i);
  }
  if (symbols.empty()) return;
  if (symbols.size() == 1) {
    lengths[symbols[0]] = 1;
    return;
  }
  std::vector<uint64_t> scaled(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) scaled[size_t(i)] = freqs[i];
  // Halving rounds up, so used symbols keep a weight of at least 1. The loop ends only if at most
  // 2^limit symbols are used. With limit 2, weights 1, 1, 2, 4 become 1, 1, 1, 2 and all get
  // length 2.
  for (;;) {
    std::stable_sort(symbols.begin(), symbols.end(),
                     [&](int a, int b) { return scaled[size_t(a)] < scaled[size_t(b)]; });
    std::vector<uint64_t> weights;
    for (int s : symbols) weights.push_back(scaled[size_t(s)]);
    if (build_depths(weights, symbols, lengths) <= limit) return;
    // Too deep: flatten the distribution and try again.
    for (int s : symbols) scaled[size_t(s)] = (scaled[size_t(s)] + 1) / 2;
  }
}

void huffman_codes(const uint8_t* lengths, int count, uint16_t* codes) {
  int counts[33] = {};
  for (int i = 0; i < count; ++i) counts[lengths[i]]++;
  // Unused symbols must not shift the first codes. Lengths 3, 3, 2, 1 give codes 110, 111, 10, 0.
  counts[0] = 0;
  uint32_t next[33] = {};
  uint32_t code = 0;
  for (int len = 1; len <= 32; ++len) {
    code = (code + uint32_t(counts[len - 1])) << 1;
    next[len] = code;
  }
  for (int i = 0; i < count; ++i) {
    codes[i] = lengths[i] ? uint16_t(next[lengths[i]]++) : 0;
  }
}
