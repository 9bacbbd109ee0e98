// Fuzzes the MSZIP codec: the first two bytes give the expected frame size;
// the rest is cut into data blocks (a 2-byte length, then the bytes) decoded
// one after another on one instance with one 32 KiB output buffer.
#include <cstdint>
#include <vector>

#include "cabinet/codec.h"
#include "tests/portable/cabinet/codec_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t frame = (data[0] | (data[1] << 8)) % (codec_max_frame + 1);
  data += 2;
  size -= 2;
  codec_test::CountedHeap heap;
  void* instance = nullptr;
  if (mszip_codec.create(1, &heap.callbacks, &instance) != codec_ok) __builtin_trap();
  std::vector<uint8_t> out(codec_max_frame);
  std::vector<uint8_t> block;
  while (codec_test::next_fuzz_block(&data, &size, &block)) {
    uint32_t produced = 0;
    int rc = mszip_codec.decode(instance, block.data(), static_cast<uint32_t>(block.size()), out.data(), frame,
                                &produced);
    if (rc == codec_ok && produced > codec_max_frame) __builtin_trap();
    if (rc != codec_ok && rc != codec_bad_data) __builtin_trap();
  }
  mszip_codec.release(instance);
  if (heap.live_blocks != 0) __builtin_trap();
  return 0;
}
