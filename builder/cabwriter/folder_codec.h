// Turns a folder's uncompressed bytes into its data blocks, by method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

// Uncompressed bytes per data block (and per LZX frame).
constexpr uint32_t cab_block_size = 32768;

// One data block before it is placed in a cabinet.
struct CabBlock {
  std::vector<uint8_t> bytes;  // compressed data (cbData bytes)
  uint32_t uncompressed;       // cbUncomp
};

// 1 and blocks filled (none for empty data); 0 with error set.
int compress_folder(const CabFolder& folder, const uint8_t* data, size_t size,
                    std::vector<CabBlock>* blocks, std::string* error);
