/*
 * Supplies the bit prices that parsers weigh choices with. Fixed guesses serve until a parse
 * exists; after that, the prices are Huffman code lengths built from that parse's own symbol
 * counts.
 */
#include "builder/cabwriter/lzx_format.h"

#include <algorithm>
#include <cstring>

namespace lzx {

void default_costs(CostModel* c) {
  std::memset(c->literal, 8, sizeof c->literal);
  // i / 8 is the slot, so slots 0-7 cost 7 bits, slots 8-15 cost 8, and so on: far offsets start
  // out dearer.
  for (int i = 0; i < 8 * max_slots; ++i) c->main_match[i] = uint8_t(7 + (i / 8) / 8);
  std::memset(c->length, 6, sizeof c->length);
}

Settings settings_for(int level) {
  static const Settings table[9] = {
      {4, 16, 0, 0, 1},    {8, 24, 0, 0, 1},   {12, 32, 1, 0, 1},
      {24, 48, 1, 0, 1},   {32, 64, 1, 0, 1},  {16, 48, 0, 1, 1},
      {24, 64, 0, 1, 1},   {32, 96, 0, 1, 2},  {64, 160, 0, 1, 2},
  };
  return table[std::clamp(level, 1, 9) - 1];
}

}  // namespace lzx

#include "builder/cabwriter/huffman_lengths.h"

namespace lzx {

void costs_from_items(const std::vector<Item>& items, int slots, CostModel* c) {
  uint32_t main[max_main] = {};
  uint32_t length[length_symbols] = {};
  for (const Item& item : items) {
    if (item.length == 0) {
      main[item.formatted]++;
      continue;
    }
    // Length 2 gives header 0. Lengths from 9 up share header 7 and add a length symbol: 9 gives
    // 0, 257 gives 248, the last one.
    int header = std::min(item.length - min_match, 7);
    main[256 + slot_of(item.formatted) * 8 + header]++;
    if (header == 7) length[item.length - min_match - 7]++;
  }
  uint8_t main_lengths[max_main], length_lengths[length_symbols];
  huffman_lengths(main, 256 + 8 * slots, 16, main_lengths);
  huffman_lengths(length, length_symbols, 16, length_lengths);
  // A symbol that was not used has code length 0 and would look free, so it gets a high price
  // instead.
  for (int i = 0; i < 256; ++i) c->literal[i] = main_lengths[i] ? main_lengths[i] : 13;
  for (int i = 0; i < 8 * slots; ++i)
    c->main_match[i] = main_lengths[256 + i] ? main_lengths[256 + i] : 14;
  for (int i = 0; i < length_symbols; ++i) c->length[i] = length_lengths[i] ? length_lengths[i] : 12;
}

}  // namespace lzx
