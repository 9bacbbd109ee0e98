#include "builder/cabwriter/folder_codec.h"

#include <algorithm>

#include "builder/cabwriter/lzx_encoder.h"
#include "builder/cabwriter/mszip_encoder.h"
#include "builder/cabwriter/quantum_encoder.h"

namespace {

// The reader takes Quantum blocks of at most a frame plus this much; the
// format has no stored block to fall back on, so a frame that codes larger
// is refused.
constexpr uint32_t quantum_input_slack = 10240;

int compress_quantum(const CabFolder& folder, const uint8_t* data, size_t size,
                     std::vector<CabBlock>* blocks, std::string* error) {
  cabwriter::QuantumEncoder encoder;
  encoder.max_chain = 6 * uint32_t(std::clamp(folder.level, 1, 9));
  if (!cabwriter::quantum_encoder_init(&encoder, uint32_t(folder.quantum_window_bits))) {
    *error = "Quantum window bits must be 10-21";
    return 0;
  }
  for (size_t at = 0; at < size; at += cab_block_size) {
    uint32_t length = uint32_t(std::min<size_t>(cab_block_size, size - at));
    CabBlock block{{}, length};
    if (!cabwriter::quantum_encode_frame(&encoder, data + at, length, &block.bytes) ||
        block.bytes.size() > cab_block_size + quantum_input_slack) {
      *error = "Quantum frame did not code within the reader's block limit";
      return 0;
    }
    blocks->push_back(std::move(block));
  }
  return 1;
}

}  // namespace

int compress_folder(const CabFolder& folder, const uint8_t* data, size_t size,
                    std::vector<CabBlock>* blocks, std::string* error) {
  blocks->clear();
  switch (folder.method) {
    case cab_method_stored:
      for (size_t at = 0; at < size; at += cab_block_size) {
        size_t length = std::min<size_t>(cab_block_size, size - at);
        blocks->push_back({std::vector<uint8_t>(data + at, data + at + length), uint32_t(length)});
      }
      return 1;
    case cab_method_mszip:
      if (mszip_compress(data, size, folder.level, blocks)) return 1;
      *error = "zlib deflate failed";
      return 0;
    case cab_method_quantum:
      return compress_quantum(folder, data, size, blocks, error);
    case cab_method_lzx: {
      LzxParams params;
      params.window_bits = folder.lzx_window_bits;
      params.e8_translation_size = folder.e8_translation_size;
      params.level = folder.level;
      std::vector<std::vector<uint8_t>> frames;
      if (!lzx_compress(data, size, params, &frames)) {
        *error = "LZX parameters out of range";
        return 0;
      }
      for (size_t i = 0; i < frames.size(); ++i) {
        uint32_t length = uint32_t(std::min<size_t>(cab_block_size, size - i * cab_block_size));
        blocks->push_back({std::move(frames[i]), length});
      }
      return 1;
    }
    default:
      *error = "unknown folder method";
      return 0;
  }
}
