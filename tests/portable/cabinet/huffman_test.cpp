// Canonical Huffman tables: every code of a set must decode to its symbol
// with its length in both bit orders, and bad sets must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cabinet/huffman.h"
#include "tests/portable/cabinet/canonical_codes.h"

namespace {

using test_codes::Code;
using test_codes::canonical;

uint32_t reverse(uint32_t v, uint32_t n) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < n; ++i, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

// Looks a code up the way the decoders do, with `noise` as the bits that
// follow it. Returns the symbol and sets *used to the bits consumed, or -1.
int lookup(const std::vector<uint32_t>& table, uint32_t root, HuffmanBitOrder order, Code c, uint32_t noise,
           uint32_t* used) {
  uint32_t index, rest;
  uint32_t window;  // 32 bits in reading order
  if (order == huffman_msb_first) {
    window = (c.bits << (32 - c.length)) | (noise >> c.length);
    index = window >> (32 - root);
  } else {
    window = reverse(c.bits, c.length) | (c.length < 32 ? noise << c.length : 0);
    index = window & ((1u << root) - 1);
  }
  uint32_t e = table.at(index);
  *used = 0;
  if (e & huffman_special) {
    if (e & huffman_invalid) return -1;
    uint32_t width = (e >> 8) & 15;
    if (order == huffman_msb_first) rest = (window << root) >> (32 - width);
    else rest = (window >> root) & ((1u << width) - 1);
    *used = root;
    e = table.at((e >> 16) + rest);
    if (e & huffman_special) return -1;
  }
  *used += e & 31;
  return static_cast<int>(e >> 16);
}

// A random complete code: leaves are split at random until there are n,
// never deeper than max_length. `chains` prefers the deepest leaf, which
// gives the most second-level entries.
std::vector<uint8_t> random_complete(std::mt19937& rng, uint32_t n, uint32_t max_length, bool chains) {
  std::vector<uint8_t> depths = {0};
  while (depths.size() < n) {
    std::vector<size_t> open;
    for (size_t i = 0; i < depths.size(); ++i)
      if (depths[i] < max_length) open.push_back(i);
    if (open.empty()) break;
    size_t pick = open[rng() % open.size()];
    if (chains) {
      for (size_t i : open)
        if (depths[i] > depths[pick]) pick = i;
      if (rng() % 4 == 0) pick = open[rng() % open.size()];
    }
    uint8_t d = static_cast<uint8_t>(depths[pick] + 1);
    depths[pick] = d;
    depths.push_back(d);
  }
  std::shuffle(depths.begin(), depths.end(), rng);
  return depths;
}

void expect_all_codes_decode(const std::vector<uint8_t>& lengths, uint32_t root, uint32_t max_length,
                             HuffmanBitOrder order, std::mt19937& rng) {
  uint32_t size = huffman_table_size(static_cast<uint32_t>(lengths.size()), root, max_length);
  std::vector<uint32_t> table(size);
  ASSERT_EQ(huffman_build(table.data(), size, lengths.data(), static_cast<uint32_t>(lengths.size()), root,
                          max_length, order, huffman_complete_only),
            1);
  std::vector<Code> codes = canonical(lengths);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (!lengths[s]) continue;
    uint32_t used = 0;
    ASSERT_EQ(lookup(table, root, order, codes[s], static_cast<uint32_t>(rng()), &used), static_cast<int>(s));
    ASSERT_EQ(used, lengths[s]);
  }
}

TEST(Huffman, RandomCompleteCodesDecodeInBothOrders) {
  std::mt19937 rng(1);
  struct Shape {
    uint32_t symbols, root, max_length;
  };
  // LZX main (window 21), length and pre-tree; deflate literal/length, distance.
  const Shape shapes[] = {{656, 10, 16}, {249, 8, 16}, {20, 8, 15}, {288, 10, 15}, {30, 8, 15}, {8, 7, 7}};
  for (const Shape& sh : shapes) {
    for (int round = 0; round < 40; ++round) {
      uint32_t used = 2 + rng() % (sh.symbols - 1);
      std::vector<uint8_t> lengths = random_complete(rng, used, sh.max_length, round % 2 == 1);
      lengths.resize(sh.symbols, 0);
      std::shuffle(lengths.begin(), lengths.end(), rng);
      for (HuffmanBitOrder order : {huffman_lsb_first, huffman_msb_first}) {
        SCOPED_TRACE(testing::Message() << sh.symbols << " symbols, round " << round << ", order " << order);
        expect_all_codes_decode(lengths, sh.root, sh.max_length, order, rng);
      }
    }
  }
}

// The worst case for second-level entries: many chains that reach the
// longest length, each under its own root entry.
TEST(Huffman, TableSizeCoversDeepestSubtables) {
  std::mt19937 rng(2);
  // 64 chains of 7 codes (lengths 11..16, 16), each filling one 10-bit
  // prefix with a 64-entry subtable; codes of 1 to 4 bits cover the rest.
  std::vector<uint8_t> lengths = {1, 2, 3, 4};
  for (int chain = 0; chain < 64; ++chain)
    for (uint8_t l : {11, 12, 13, 14, 15, 16, 16}) lengths.push_back(l);
  lengths.resize(656, 0);
  std::shuffle(lengths.begin(), lengths.end(), rng);
  for (HuffmanBitOrder order : {huffman_lsb_first, huffman_msb_first})
    expect_all_codes_decode(lengths, 10, 16, order, rng);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> l = random_complete(rng, 656, 16, true);
    expect_all_codes_decode(l, 10, 16, huffman_msb_first, rng);
  }
}

TEST(Huffman, RefusesBadSets) {
  struct Case {
    const char* name;
    std::vector<uint8_t> lengths;
    unsigned incomplete;
    int expected;
  };
  const Case cases[] = {
      {"over-subscribed", {1, 1, 1}, huffman_allow_empty | huffman_allow_single, 0},
      {"over-subscribed deep", {2, 2, 2, 2, 16}, huffman_allow_empty | huffman_allow_single, 0},
      {"incomplete", {1, 2}, huffman_allow_empty, 0},
      {"incomplete with two codes", {2, 2}, huffman_allow_single, 0},
      {"empty refused", {0, 0, 0}, huffman_complete_only, 0},
      {"empty allowed", {0, 0, 0}, huffman_allow_empty, 1},
      {"single code refused", {0, 1, 0}, huffman_allow_empty, 0},
      {"single code allowed", {0, 1, 0}, huffman_allow_single, 1},
      {"single long code", {0, 2, 0}, huffman_allow_single, 0},
      {"length above the maximum", {1, 2, 3, 4, 5, 6, 7, 8, 8}, huffman_complete_only, 0},
      {"complete", {1, 2, 3, 3}, huffman_complete_only, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> table(huffman_table_size(static_cast<uint32_t>(c.lengths.size()), 4, 7));
    EXPECT_EQ(huffman_build(table.data(), static_cast<uint32_t>(table.size()), c.lengths.data(),
                            static_cast<uint32_t>(c.lengths.size()), 4, 7, huffman_msb_first, c.incomplete),
              c.expected)
        << c.name;
  }
}

// Codes that a partial set leaves out read as invalid entries, never as a symbol.
TEST(Huffman, MissingCodesAreInvalid) {
  for (HuffmanBitOrder order : {huffman_lsb_first, huffman_msb_first}) {
    std::vector<uint8_t> lengths = {0, 0, 1, 0};
    std::vector<uint32_t> table(huffman_table_size(4, 6, 15));
    ASSERT_EQ(huffman_build(table.data(), static_cast<uint32_t>(table.size()), lengths.data(), 4, 6, 15, order,
                            huffman_allow_single),
              1);
    uint32_t used = 0;
    EXPECT_EQ(lookup(table, 6, order, {0, 1}, 0x5A5A5A5Au, &used), 2);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(lookup(table, 6, order, {1, 1}, 0x5A5A5A5Au, &used), -1);

    std::vector<uint8_t> none = {0, 0, 0, 0};
    ASSERT_EQ(huffman_build(table.data(), static_cast<uint32_t>(table.size()), none.data(), 4, 6, 15, order,
                            huffman_allow_empty),
              1);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(table[i], huffman_invalid_entry);
  }
}

// Whatever the lengths, the builder stays inside the table it is given.
TEST(Huffman, ArbitraryLengthsStayInBounds) {
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; ++round) {
    uint32_t n = 1 + rng() % 700;
    std::vector<uint8_t> lengths(n);
    uint32_t spread = 1 + rng() % 17;
    for (auto& l : lengths) l = static_cast<uint8_t>(rng() % spread);
    uint32_t root = 6 + rng() % 5;
    uint32_t capacity = (1u << root) + rng() % 300;
    std::vector<uint32_t> table(capacity);
    int ok = huffman_build(table.data(), capacity, lengths.data(), n, root, 16,
                           round % 2 ? huffman_msb_first : huffman_lsb_first,
                           huffman_allow_empty | huffman_allow_single);
    if (ok) {
      for (uint32_t e : table) {
        if ((e & huffman_special) && !(e & huffman_invalid)) {
          EXPECT_LT(e >> 16, capacity);
        }
      }
    }
  }
}

}  // namespace
