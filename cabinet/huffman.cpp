// Canonical Huffman table builder for both bit orders (see huffman.h).
#include "cabinet/huffman.h"

namespace {

constexpr uint32_t max_symbols = 1024;
constexpr uint32_t max_code_bits = 16;

uint32_t reverse_bits(uint32_t value, uint32_t bits) {
  uint32_t result = 0;
  for (uint32_t i = 0; i < bits; ++i) {
    result = (result << 1) | (value & 1);
    value >>= 1;
  }
  return result;
}

uint32_t leaf(uint32_t symbol, uint32_t bits) { return (symbol << 16) | bits; }

// Puts a code of `bits` bits (value `code`, most significant bit first) into a
// level of 1 << width entries, repeated over the entries whose index starts
// with it.
void place(uint32_t* level, uint32_t width, uint32_t code, uint32_t bits, uint32_t entry,
           HuffmanBitOrder order) {
  uint32_t size = 1u << width;
  if (order == huffman_msb_first) {
    uint32_t start = code << (width - bits);
    uint32_t end = start + (1u << (width - bits));
    for (uint32_t i = start; i < end; ++i) level[i] = entry;
  } else {
    for (uint32_t i = reverse_bits(code, bits); i < size; i += 1u << bits) level[i] = entry;
  }
}

}  // namespace

int huffman_build(uint32_t* table, uint32_t capacity, const uint8_t* lengths, uint32_t count,
                  uint32_t root_bits, uint32_t max_length, HuffmanBitOrder order,
                  unsigned incomplete) {
  if (root_bits == 0 || root_bits > 15 || max_length == 0 || max_length > max_code_bits ||
      count > max_symbols || capacity > 65536)
    return 0;
  const uint32_t root_size = 1u << root_bits;
  if (capacity < root_size) return 0;

  uint32_t counts[max_code_bits + 1] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (lengths[i] > max_length) return 0;
    ++counts[lengths[i]];
  }
  counts[0] = 0;

  // Kraft sum: `left` is the number of unused codes at the current length.
  int32_t left = 1;
  for (uint32_t bits = 1; bits <= max_length; ++bits) {
    left = (left << 1) - static_cast<int32_t>(counts[bits]);
    if (left < 0) return 0;  // over-subscribed
  }
  uint32_t used = 0;
  for (uint32_t bits = 1; bits <= max_length; ++bits) used += counts[bits];

  for (uint32_t i = 0; i < root_size; ++i) table[i] = huffman_invalid_entry;
  if (left > 0) {
    if (used == 0) return (incomplete & huffman_allow_empty) ? 1 : 0;
    if (!(used == 1 && counts[1] == 1 && (incomplete & huffman_allow_single))) return 0;
  }

  // Symbols sorted by length, then by symbol: the canonical order.
  uint32_t offsets[max_code_bits + 2];
  offsets[1] = 0;
  for (uint32_t bits = 1; bits <= max_length; ++bits) offsets[bits + 1] = offsets[bits] + counts[bits];
  uint16_t sorted[max_symbols];
  for (uint32_t i = 0; i < count; ++i)
    if (lengths[i]) sorted[offsets[lengths[i]]++] = static_cast<uint16_t>(i);

  uint32_t next_code[max_code_bits + 1];
  uint32_t code = 0;
  for (uint32_t bits = 1; bits <= max_length; ++bits) {
    code = (code + counts[bits - 1]) << 1;
    next_code[bits] = code;
  }
  uint16_t codes[max_symbols];
  for (uint32_t i = 0; i < used; ++i) codes[i] = static_cast<uint16_t>(next_code[lengths[sorted[i]]]++);

  uint32_t next_free = root_size;
  uint32_t i = 0;
  while (i < used) {
    uint32_t symbol = sorted[i];
    uint32_t bits = lengths[symbol];
    if (bits <= root_bits) {
      place(table, root_bits, codes[i], bits, leaf(symbol, bits), order);
      ++i;
      continue;
    }
    // Codes sharing this root prefix are consecutive in canonical order and
    // the last of them is the longest: it fixes the subtable's width.
    uint32_t prefix = codes[i] >> (bits - root_bits);
    uint32_t end = i + 1;
    while (end < used) {
      uint32_t other_bits = lengths[sorted[end]];
      if ((static_cast<uint32_t>(codes[end]) >> (other_bits - root_bits)) != prefix) break;
      ++end;
    }
    uint32_t width = lengths[sorted[end - 1]] - root_bits;
    uint32_t size = 1u << width;
    if (next_free + size > capacity) return 0;
    uint32_t* sub = table + next_free;
    for (uint32_t k = 0; k < size; ++k) sub[k] = huffman_invalid_entry;
    uint32_t root_index = order == huffman_msb_first ? prefix : reverse_bits(prefix, root_bits);
    table[root_index] = (next_free << 16) | (width << 8) | huffman_special | root_bits;
    for (; i < end; ++i) {
      uint32_t sub_bits = lengths[sorted[i]] - root_bits;
      uint32_t value = codes[i] & ((1u << sub_bits) - 1);
      place(sub, width, value, sub_bits, leaf(sorted[i], sub_bits), order);
    }
    next_free += size;
  }
  return 1;
}
