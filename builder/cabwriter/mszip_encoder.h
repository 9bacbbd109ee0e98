// MSZIP: each data block is "CK" + a raw deflate stream that ends with the
// final-block flag. The compressor's history runs on from block to block
// (the previous 32 KiB are the dictionary of the next block), as a reader
// that keeps its 32 KiB window across blocks expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/cabwriter/folder_codec.h"

// Largest cbData of an MSZIP block a reader accepts (32768 + 12).
constexpr uint32_t mszip_max_block = 32768 + 12;

// 1 and one block per 32768 input bytes; 0 when zlib fails.
int mszip_compress(const uint8_t* data, size_t size, int level, std::vector<CabBlock>* blocks);
