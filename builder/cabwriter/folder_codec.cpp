#include "builder/cabwriter/folder_codec.h"

#include <algorithm>
#include <cstring>

#include "builder/cabwriter/lzx_encoder.h"
#include "builder/cabwriter/mszip_encoder.h"
#include "builder/cabwriter/quantum_encoder.h"

namespace {

// The reader takes Quantum blocks of at most a frame plus this much; the
// format has no stored block to fall back on, so a frame that codes larger
// is refused.
constexpr uint32_t quantum_input_slack = 10240;

// Reads the folder one block at a time; `block` gets each block's input.
int for_each_block(uint64_t size, const FolderSource& read, const std::function<int(const uint8_t*, uint32_t)>& block,
                   std::string* error) {
  std::vector<uint8_t> input(cab_block_size);
  for (uint64_t at = 0; at < size; at += cab_block_size) {
    uint32_t length = uint32_t(std::min<uint64_t>(cab_block_size, size - at));
    if (!read(input.data(), length)) return *error = "cannot read the folder's data", 0;
    if (!block(input.data(), length)) return 0;
  }
  return 1;
}

int compress_quantum(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                     std::string* error) {
  cabwriter::QuantumEncoder encoder;
  encoder.max_chain = 6 * uint32_t(std::clamp(folder.level, 1, 9));
  if (!cabwriter::quantum_encoder_init(&encoder, uint32_t(folder.quantum_window_bits))) {
    *error = "Quantum window bits must be 10-21";
    return 0;
  }
  return for_each_block(size, read, [&](const uint8_t* data, uint32_t length) {
    CabBlock block{{}, length};
    if (!cabwriter::quantum_encode_frame(&encoder, data, length, &block.bytes) ||
        block.bytes.size() > cab_block_size + quantum_input_slack) {
      *error = "Quantum frame did not code within the reader's block limit";
      return 0;
    }
    return sink(std::move(block));
  }, error);
}

// MSZIP blocks take the previous block as their dictionary.
int compress_mszip(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                   std::string* error) {
  MszipEncoder encoder;
  if (!mszip_encoder_init(&encoder, folder.level)) return *error = "zlib deflate failed", 0;
  std::vector<uint8_t> previous(cab_block_size);
  int first = 1;
  int ok = for_each_block(size, read, [&](const uint8_t* data, uint32_t length) {
    CabBlock block;
    if (!mszip_encode_block(&encoder, first ? nullptr : previous.data(), data, length, &block))
      return *error = "zlib deflate failed", 0;
    first = 0;
    std::memcpy(previous.data(), data, length);
    return sink(std::move(block));
  }, error);
  mszip_encoder_end(&encoder);
  return ok;
}

}  // namespace

int compress_folder_stream(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                           std::string* error) {
  switch (folder.method) {
    case cab_method_stored:
      return for_each_block(size, read, [&](const uint8_t* data, uint32_t length) {
        return sink(CabBlock{std::vector<uint8_t>(data, data + length), length});
      }, error);
    case cab_method_mszip:
      return compress_mszip(folder, size, read, sink, error);
    case cab_method_quantum:
      return compress_quantum(folder, size, read, sink, error);
    case cab_method_lzx: {
      LzxParams params;
      params.window_bits = folder.lzx_window_bits;
      params.e8_translation_size = folder.e8_translation_size;
      params.level = folder.level;
      int read_failed = 0, sink_failed = 0;
      int ok = lzx_compress_stream(
          size, params,
          [&](uint8_t* buffer, size_t count) { return read(buffer, count) ? 1 : (read_failed = 1, 0); },
          [&](std::vector<uint8_t>&& frame, uint32_t length) {
            return sink(CabBlock{std::move(frame), length}) ? 1 : (sink_failed = 1, 0);
          });
      if (ok) return 1;
      if (read_failed) *error = "cannot read the folder's data";
      else if (!sink_failed) *error = "LZX parameters out of range";
      return 0;
    }
    default:
      *error = "unknown folder method";
      return 0;
  }
}

int compress_folder(const CabFolder& folder, const uint8_t* data, size_t size,
                    std::vector<CabBlock>* blocks, std::string* error) {
  blocks->clear();
  size_t at = 0;
  return compress_folder_stream(
      folder, size,
      [&](uint8_t* buffer, size_t count) {
        std::memcpy(buffer, data + at, count);
        at += count;
        return 1;
      },
      [&](CabBlock&& block) {
        blocks->push_back(std::move(block));
        return 1;
      },
      error);
}
