// The LZX compressor for cabinet folders (method 3). It makes one LZX stream
// per folder, cut into frames of 32768 uncompressed bytes, each frame ending on
// a 16-bit boundary so that a decoder may start a fresh bit stream at every
// data block. Matches never cross a frame boundary; blocks may span frames.
//
// Parsing: hash chains with lazy matching and the three repeated offsets.
// Blocks: verbatim or aligned-offset (whichever is smaller), or uncompressed
// for frames that do not compress; Huffman lengths are limited to 16 and sent
// as deltas through the pre-tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct LzxParams {
  int window_bits = 21;             // 15-21
  uint32_t e8_translation_size = 0; // 0: E8 translation off
  int level = 9;                    // 1 (fast) - 9 (best)
};

// Compresses size bytes into frames (frames[i] holds the compressed bytes of
// uncompressed bytes [i * 32768, min(size, (i + 1) * 32768))). 1 on success,
// 0 for bad parameters.
int lzx_compress(const uint8_t* data, size_t size, const LzxParams& params,
                 std::vector<std::vector<uint8_t>>* frames);

// The stream form: `read` fills its buffer with the next bytes of the
// stream (exactly `count` of them; 0 ends the compression with failure),
// `sink` takes each frame's compressed bytes with its uncompressed length, in
// order (0 ends it too). `threads` parse segments of the stream side by
// side; the bytes do not depend on it. Memory stays within a few segments
// per thread whatever the stream's size. 1 on success, 0 for bad parameters
// or when a callback fails.
using LzxSource = std::function<int(uint8_t* buffer, size_t count)>;
using LzxFrameSink = std::function<int(std::vector<uint8_t>&& frame, uint32_t uncompressed)>;
int lzx_compress_stream(uint64_t size, const LzxParams& params, const LzxSource& read, const LzxFrameSink& sink,
                        int threads);

// The encoder side of E8 call translation, applied in place to one frame
// that starts at stream position `position` (frames after the 32768th are
// left alone by the caller). The decoder's inverse restores the bytes.
void lzx_e8_encode_frame(uint8_t* frame, uint32_t length, uint32_t position,
                         uint32_t translation_size);
