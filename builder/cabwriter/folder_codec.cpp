/*
 * Cuts a folder's bytes into blocks of 32768 and hands them to the sink in order, coded by the
 * folder's method. Stored and Quantum folders go through one sequential loop, MSZIP folders are
 * cut into runs that ordered_work may spread over threads, and LZX folders go whole to the LZX
 * encoder. A 0 from the source or the sink ends the work: a failed read sets the error text here,
 * while a failed sink is left to give its own reason.
 */
#include "builder/cabwriter/folder_codec.h"

#include <algorithm>
#include <cstring>

#include "builder/cabwriter/lzx_encoder.h"
#include "builder/cabwriter/memory_source.h"
#include "builder/cabwriter/mszip_encoder.h"
#include "builder/cabwriter/ordered_work.h"
#include "builder/cabwriter/quantum_encoder.h"

namespace {

// The reader takes Quantum blocks of at most a frame plus this much; the
// format has no stored block to fall back on, so a frame that codes larger
// is refused.
constexpr uint32_t quantum_input_slack = 10240;

// Reads the folder one block at a time; `block` gets each block's input.
int for_each_block(uint64_t size, const FolderSource& read, const std::function<int(const uint8_t*, uint32_t)>& block,
                   std::string* error) {
  // One buffer serves every block, so the pointer given to `block` holds its bytes only until the
  // callback returns. A size of 70000 gives blocks of 32768, 32768 and 4464; a size of 0 calls
  // nothing and succeeds.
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
  // Levels outside 1-9 are pulled into range first: level 0 gives a max_chain of 6, level 9 gives
  // 54.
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

// MSZIP blocks take the previous block as their dictionary, so runs of
// blocks compress side by side, each run read with the block before it.
constexpr uint64_t mszip_run = 32 * uint64_t(cab_block_size);

struct MszipRun {
  std::vector<uint8_t> bytes;  // the block before the run (if any), then the run
  size_t history = 0;
};

int compress_mszip(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                   std::string* error, int threads) {
  std::vector<uint8_t> previous;  // the last block read
  const size_t runs = size_t((size + mszip_run - 1) / mszip_run);
  // Fills runs strictly in order, since each call reads on from the last one and takes the block
  // that call left in `previous`.
  auto make = [&](size_t i, MszipRun* run) {
    size_t length = size_t(std::min<uint64_t>(mszip_run, size - i * mszip_run));
    run->history = previous.size();
    run->bytes = previous;
    run->bytes.resize(previous.size() + length);
    if (!read(run->bytes.data() + run->history, length)) return *error = "cannot read the folder's data", 0;
    // Only the last run can be shorter than mszip_run, and no run follows it to need a dictionary.
    if (length == mszip_run) previous.assign(run->bytes.end() - cab_block_size, run->bytes.end());
    return 1;
  };
  auto work = [&](size_t, MszipRun& run, std::vector<CabBlock>* blocks) {
    MszipEncoder encoder;
    // Failure here or in a block is shown only by a short list of blocks. `use` notices that and
    // sets the error, so this code, which may run on several threads, never writes to it.
    if (!mszip_encoder_init(&encoder, folder.level)) return;
    for (size_t at = run.history; at < run.bytes.size(); at += cab_block_size) {
      CabBlock block;
      // In the first run history is 0, so its first block has no dictionary. Later runs start at
      // offset 32768, with the previous block at offset 0.
      if (!mszip_encode_block(&encoder, at > 0 ? run.bytes.data() + at - cab_block_size : nullptr,
                              run.bytes.data() + at, uint32_t(std::min<size_t>(cab_block_size, run.bytes.size() - at)),
                              &block))
        break;
      blocks->push_back(std::move(block));
    }
    mszip_encoder_end(&encoder);
  };
  auto use = [&](size_t i, std::vector<CabBlock>& blocks) {
    // Rounds up to count a short last block: a last run of 51424 bytes must give 2 blocks.
    size_t expected = size_t((std::min<uint64_t>(mszip_run, size - i * mszip_run) + cab_block_size - 1) / cab_block_size);
    if (blocks.size() != expected) return *error = "zlib deflate failed", 0;
    for (CabBlock& block : blocks)
      if (!sink(std::move(block))) return 0;
    return 1;
  };
  return cabwriter::ordered_work<MszipRun, std::vector<CabBlock>>(runs, threads, make, work, use);
}

}  // namespace

int compress_folder_stream(const CabFolder& folder, uint64_t size, const FolderSource& read, const BlockSink& sink,
                           std::string* error, int threads) {
  switch (folder.method) {
    case cab_method_stored:
      return for_each_block(size, read, [&](const uint8_t* data, uint32_t length) {
        return sink(CabBlock{std::vector<uint8_t>(data, data + length), length});
      }, error);
    case cab_method_mszip:
      return compress_mszip(folder, size, read, sink, error, threads);
    case cab_method_quantum:
      return compress_quantum(folder, size, read, sink, error);
    case cab_method_lzx: {
      LzxParams params;
      params.window_bits = folder.lzx_window_bits;
      params.e8_translation_size = folder.e8_translation_size;
      params.level = folder.level;
      // The LZX encoder returns a bare 0 for every failure, so the callbacks note which of them
      // failed and the error text is chosen from that.
      int read_failed = 0, sink_failed = 0;
      int ok = lzx_compress_stream(
          size, params,
          [&](uint8_t* buffer, size_t count) { return read(buffer, count) ? 1 : (read_failed = 1, 0); },
          [&](std::vector<uint8_t>&& frame, uint32_t length) {
            return sink(CabBlock{std::move(frame), length}) ? 1 : (sink_failed = 1, 0);
          },
          threads);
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
  // On failure the blocks made before it stay in the list, so use them only when the result is 1.
  blocks->clear();
  return compress_folder_stream(
      folder, size, MemorySource{data},
      [&](CabBlock&& block) {
        blocks->push_back(std::move(block));
        return 1;
      },
      error);
}
