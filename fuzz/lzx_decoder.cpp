// Fuzzes the LZX codec: the first byte chooses the window bits, the next two
// the frame size; the rest is cut into data blocks (a 2-byte length, then the
// bytes) decoded one after another on one instance, with a reset now and then.
#include <cstdint>
#include <vector>

#include "cabinet/codec.h"
#include "tests/portable/cabinet/codec_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint32_t bits = 15 + data[0] % 7;
  const uint32_t frame = 1 + ((data[1] | (data[2] << 8)) % 32768);
  const bool resets = data[0] & 0x80;
  data += 3;
  size -= 3;
  codec_test::CountedHeap heap;
  void* instance = nullptr;
  if (lzx_codec.create(static_cast<uint16_t>(3 | (bits << 8)), &heap.callbacks, &instance) !=
      codec_ok)
    __builtin_trap();
  std::vector<uint8_t> out(codec_max_frame);
  int blocks = 0;
  std::vector<uint8_t> block;
  while (codec_test::next_fuzz_block(&data, &size, &block)) {
    uint32_t produced = 0;
    int rc = lzx_codec.decode(instance, block.data(), static_cast<uint32_t>(block.size()), out.data(), frame,
                              &produced);
    if (rc == codec_ok && produced != frame) __builtin_trap();
    if (rc != codec_ok && rc != codec_bad_data) __builtin_trap();
    if (resets && ++blocks % 3 == 0) lzx_codec.reset(instance);
  }
  lzx_codec.release(instance);
  if (heap.live_blocks != 0) __builtin_trap();
  return 0;
}
