// Length-limited Huffman code lengths and canonical codes (shorter codes
// first, equal lengths by symbol order), as LZX and deflate use them.
#pragma once

#include <cstdint>

// lengths[i] for freqs[0..count): 0 for unused symbols, none above limit.
// A single used symbol gets length 1.
void huffman_lengths(const uint32_t* freqs, int count, int limit, uint8_t* lengths);

// Canonical codes for the lengths (codes[i] holds lengths[i] bits).
void huffman_codes(const uint8_t* lengths, int count, uint16_t* codes);
