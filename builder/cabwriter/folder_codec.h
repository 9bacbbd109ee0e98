// Turns a folder's uncompressed bytes into its data blocks, by method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

// Uncompressed bytes per data block (and per LZX frame).
constexpr uint32_t cab_block_size = cabinet_max_block;

// One data block before it is placed in a cabinet.
struct CabBlock {
  std::vector<uint8_t> bytes;  // compressed data (cbData bytes)
  uint32_t uncompressed;       // cbUncomp
};

// Where a folder's bytes come from and where its blocks go: `read` fills
// exactly `count` bytes with the next ones, `sink` takes each block in order;
// either returns 0 to stop with failure.
using FolderSource = std::function<int(uint8_t* buffer, size_t count)>;
using BlockSink = std::function<int(CabBlock&& block)>;

// Compresses `size` bytes read from `read` into blocks handed to `sink`,
// holding no more than a few segments of the folder per thread at a time.
// MSZIP and LZX compress segments on `threads` threads side by side (the
// blocks do not depend on the number); Quantum, whose coder runs on from
// frame to frame, uses one. 1 on success; 0 with error set.
int compress_folder_stream(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                           std::string* error, int threads = 1);

// 1 and blocks filled (none for empty data); 0 with error set.
int compress_folder(const CabFolder& folder, const uint8_t* data, size_t size,
                    std::vector<CabBlock>* blocks, std::string* error);
