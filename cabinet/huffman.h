// Canonical Huffman decode tables shared by the MSZIP (deflate) and LZX
// decoders. A table is a root level indexed by the next root_bits bits of the
// stream plus second-level subtables for the longer codes. Deflate reads bits
// least-significant first, LZX most-significant first; the builder lays the
// table out for the reader's order so that a lookup is one index operation.
// Portable code: no Windows header.
#pragma once

#include <cstdint>

// One table entry (32 bits):
//   bits 0-4   bits to consume at this level (a leaf: the rest of the code;
//              a link: root_bits)
//   bit 6      invalid: no code starts with these bits
//   bit 7      special: a link to a subtable, or invalid
//   bits 8-11  a link's subtable width in bits
//   bits 16-31 a leaf's symbol, or a link's subtable offset in the table
constexpr uint32_t huffman_special = 0x80;
constexpr uint32_t huffman_invalid = 0x40;
constexpr uint32_t huffman_invalid_entry = huffman_special | huffman_invalid;

enum HuffmanBitOrder : int {
  huffman_lsb_first = 0,  // deflate
  huffman_msb_first = 1,  // LZX
};

// Which incomplete code sets a format accepts. Over-subscribed sets are always
// refused.
enum HuffmanIncomplete : unsigned {
  huffman_complete_only = 0,
  huffman_allow_empty = 1,   // every length 0: a tree the block does not use
  huffman_allow_single = 2,  // one code of length 1 (deflate's lone distance)
};

// Entries needed for count symbols, root width root_bits and codes of at most
// max_length bits. In a complete code the subtree under a root entry whose
// longest code is k bits deeper holds at least k + 1 codes, so the subtables
// never need more than (count / (k + 1) + 1) << k entries with k = max_length -
// root_bits.
constexpr uint32_t huffman_table_size(uint32_t count, uint32_t root_bits, uint32_t max_length) {
  uint32_t deeper = max_length > root_bits ? max_length - root_bits : 0;
  uint32_t subtables = deeper ? (count / (deeper + 1) + 1) << deeper : 0;
  return (1u << root_bits) + subtables;
}

// Builds the table for lengths[0..count) (0 = symbol unused). capacity is the
// number of entries in table; it must be at least 1 << root_bits. Returns 1,
// or 0 when a length exceeds max_length, the set is over-subscribed, the set
// is incomplete in a way `incomplete` does not allow, or (never for the sizes
// of huffman_table_size) the subtables would not fit. Entries of codes that do
// not exist are huffman_invalid_entry.
int huffman_build(uint32_t* table, uint32_t capacity, const uint8_t* lengths, uint32_t count,
                  uint32_t root_bits, uint32_t max_length, HuffmanBitOrder order,
                  unsigned incomplete);
