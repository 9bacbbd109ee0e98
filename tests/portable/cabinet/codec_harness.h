// Test helpers for the codecs: heap callbacks that count live blocks, and a
// driver that feeds data blocks to a codec the way the cabinet reader does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cabinet/codec.h"

namespace codec_test {

inline int live_blocks = 0;

inline void* counted_alloc(uint32_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) ++live_blocks;
  return p;
}
inline void counted_free(void* block) {
  if (block) --live_blocks;
  std::free(block);
}
inline void* failing_alloc(uint32_t) { return nullptr; }
inline int no_open(const char*, int, int) { return -1; }
inline int32_t no_read(int, void*, uint32_t) { return -1; }
inline int32_t no_write(int, const void*, uint32_t) { return -1; }
inline int no_close(int) { return -1; }
inline int32_t no_seek(int, int32_t, int) { return -1; }

inline const CabinetCallbacks heap_callbacks = {counted_alloc, counted_free, no_open, no_read,
                                                no_write,      no_close,     no_seek};
inline const CabinetCallbacks no_memory_callbacks = {failing_alloc, counted_free, no_open, no_read,
                                                     no_write,      no_close,     no_seek};

// Result of decode_blocks when a block decodes to another size than its header states.
constexpr int size_mismatch = 100;

struct Block {
  std::vector<uint8_t> data;
  uint32_t size;  // cbUncomp
};

struct Decoded {
  int result;  // codec_ok or the first failing call's code
  size_t failed_block;
  std::vector<uint8_t> bytes;
};

// Decodes blocks in order through one instance, using one 32 KiB output
// buffer for all of them as the reader does, with `input_slack` readable
// bytes behind each block's data.
inline Decoded decode_blocks(const CodecOps& codec, uint16_t type_word, const std::vector<Block>& blocks) {
  Decoded d{codec_ok, 0, {}};
  void* instance = nullptr;
  d.result = codec.create(type_word, &heap_callbacks, 1, &instance);
  if (d.result != codec_ok) return d;
  std::vector<uint8_t> output(codec_max_frame);
  for (size_t i = 0; i < blocks.size(); ++i) {
    // An exact-size heap copy lets the address sanitizer catch any read past the data.
    std::vector<uint8_t> input(blocks[i].data);
    uint32_t produced = 0xFFFFFFFFu;
    int rc = codec.decode(instance, input.data(), static_cast<uint32_t>(input.size()),
                          output.data(), blocks[i].size, &produced);
    if (rc == codec_ok && produced != blocks[i].size) rc = size_mismatch;
    if (rc != codec_ok) {
      d.result = rc;
      d.failed_block = i;
      break;
    }
    d.bytes.insert(d.bytes.end(), output.begin(), output.begin() + produced);
  }
  codec.release(instance);
  return d;
}

}  // namespace codec_test
