// MSZIP: each data block is "CK" + a raw deflate stream that ends with the
// final-block flag. The compressor's history runs on from block to block
// (the previous 32 KiB are the dictionary of the next block), as a reader
// that keeps its 32 KiB window across blocks expects.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/cabwriter/folder_codec.h"

// Largest cbData of an MSZIP block a reader accepts (32768 + 12).
constexpr uint32_t mszip_max_block = 32768 + 12;

// One deflate state, reset for every block.
struct MszipEncoder {
  z_stream z;
  std::vector<uint8_t> scratch;
};

// 1 when zlib set the state up for `level` (1-9); mszip_encoder_end frees it.
int mszip_encoder_init(MszipEncoder* encoder, int level);
void mszip_encoder_end(MszipEncoder* encoder);

// One block of at most 32768 bytes; `dictionary` is the previous block's
// 32768 bytes, or null for a folder's first block. 0 when zlib fails.
int mszip_encode_block(MszipEncoder* encoder, const uint8_t* dictionary, const uint8_t* data, uint32_t length,
                       CabBlock* block);
