// Test helpers for the codecs: heap callbacks that count live blocks, and a
// driver that feeds data blocks to a codec the way the cabinet reader does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cabinet/byte_order.h"
#include "cabinet/codec.h"

namespace codec_test {

// Heap callbacks whose context is the heap itself: they count the live
// blocks, and a failing heap refuses every allocation. Codecs keep a pointer
// to the callbacks, so a heap stays where it was made.
struct CountedHeap {
  int live_blocks = 0;
  bool failing = false;
  CabinetCallbacks callbacks;

  explicit CountedHeap(bool fail = false);
  CountedHeap(const CountedHeap&) = delete;
  CountedHeap& operator=(const CountedHeap&) = delete;
};

inline void* counted_alloc(void* context, uint32_t bytes) {
  auto* heap = static_cast<CountedHeap*>(context);
  if (heap->failing) return nullptr;
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) ++heap->live_blocks;
  return p;
}
inline void counted_free(void* context, void* block) {
  if (block) --static_cast<CountedHeap*>(context)->live_blocks;
  std::free(block);
}
inline int no_open(void*, const char*, int, int) { return -1; }
inline int32_t no_read(void*, int, void*, uint32_t) { return -1; }
inline int32_t no_write(void*, int, const void*, uint32_t) { return -1; }
inline int no_close(void*, int) { return -1; }
inline int32_t no_seek(void*, int, int32_t, int) { return -1; }

inline CountedHeap::CountedHeap(bool fail)
    : failing(fail), callbacks{this, counted_alloc, counted_free, no_open, no_read, no_write, no_close, no_seek} {}

// The fuzz targets' input after its leading option bytes: data blocks, each
// a 2-byte length and then that many bytes (cut at the end of the input).
// Takes the next block into an exact-size copy, so that over-reads are
// caught; false when no length is left.
inline bool next_fuzz_block(const uint8_t** data, size_t* size, std::vector<uint8_t>* block) {
  if (*size < 2) return false;
  size_t length = read_le16(*data);
  *data += 2;
  *size -= 2;
  if (length > *size) length = *size;
  *block = std::vector<uint8_t>(*data, *data + length);
  *data += length;
  *size -= length;
  return true;
}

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
  CountedHeap heap;
  void* instance = nullptr;
  d.result = codec.create(type_word, &heap.callbacks, &instance);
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
