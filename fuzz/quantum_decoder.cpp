// Fuzzes the Quantum codec: the first bytes choose the window bits, whether
// the window is spilled to a file, and the frame sizes; the rest is cut into
// data blocks decoded one after another on one instance.
#include <cstdint>
#include <vector>

#include "cabinet/codec.h"
#include "tests/portable/cabinet/codec_harness.h"
#include "tests/portable/cabinet/quantum_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  quantum_test::SpillRig rig;
  const uint32_t bits = 10 + data[0] % 12;
  if (data[1] & 1) {
    rig.refuse_from = 1u << bits;
    rig.pages_allowed = 3 + (data[1] >> 1) % 4;
  }
  const uint32_t frame_step = 1 + data[2] * 129u;  // up to 32896: a few frames too large
  data += 3;
  size -= 3;

  void* instance = nullptr;
  if (quantum_codec.create(static_cast<uint16_t>(2 | (bits << 8)), &rig.callbacks,
                           &instance) != codec_ok)
    return 0;
  quantum_codec.reset(instance);
  // Exactly the frame's size, so that a write past the frame is caught.
  const uint32_t frame = frame_step;
  std::vector<uint8_t> out(frame);
  std::vector<uint8_t> block;
  while (codec_test::next_fuzz_block(&data, &size, &block)) {
    uint32_t produced = 0;
    const int result = quantum_codec.decode(instance, block.data(), static_cast<uint32_t>(block.size()),
                                            out.data(), frame, &produced);
    if (result == codec_ok && produced != frame) __builtin_trap();
    if (result != codec_ok && result != codec_bad_data && result != codec_frame_too_large) __builtin_trap();
  }
  quantum_codec.release(instance);
  if (rig.live_blocks != 0) __builtin_trap();
  return 0;
}
