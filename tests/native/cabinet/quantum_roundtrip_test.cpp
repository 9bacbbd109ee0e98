// Quantum encoder -> decoder round trips over every window size, and the
// encoder's cabinets checked by an independent extractor (Debian cabextract).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "builder/cabwriter/quantum_encoder.h"
#include "cabinet/cabinet_reader.h"
#include "cabinet/codec.h"
#include "tests/portable/cabinet/quantum_test_support.h"
#include "tests/portable/cabinet/test_cabinet.h"

namespace {

using cabwriter::QuantumEncoder;

// One compressed frame and the count of plain bytes it should give back. decode passes size to the
// codec as the amount to produce, so a test can lower size and leave data as it was to ask for
// only the head of a frame.
struct Block {
  std::vector<uint8_t> data;
  uint32_t size;
};

// Cuts the input into frames and codes them one after another on the same encoder, which carries
// its history along, so the blocks only decode in this order. frame_sizes is used in a cycle; left
// empty, frames are 32768 bytes. An empty input gives no blocks.
std::vector<Block> encode(QuantumEncoder* encoder, const std::vector<uint8_t>& input,
                          const std::vector<uint32_t>& frame_sizes = {}) {
  std::vector<Block> blocks;
  size_t at = 0;
  for (size_t i = 0; at < input.size(); ++i) {
    uint32_t n = frame_sizes.empty() ? 32768 : frame_sizes[i % frame_sizes.size()];
    // The last frame takes what is left: 70000 bytes become frames of 32768, 32768 and 4464.
    if (n > input.size() - at) n = static_cast<uint32_t>(input.size() - at);
    Block block{{}, n};
    // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
    // form. After a failed frame the loop still goes on.
    EXPECT_EQ(cabwriter::quantum_encode_frame(encoder, input.data() + at, n, &block.data), 1);
    blocks.push_back(std::move(block));
    at += n;
  }
  return blocks;
}

// Decodes the blocks in order on one instance; the first failing result, or 0.
int decode(void* instance, const std::vector<Block>& blocks, std::vector<uint8_t>* out) {
  std::vector<uint8_t> frame(codec_max_frame);
  for (const Block& block : blocks) {
    uint32_t produced = 0;
    int result = quantum_codec.decode(instance, block.data.data(),
                                      static_cast<uint32_t>(block.data.size()), frame.data(),
                                      block.size, &produced);
    if (result != codec_ok) return result;
    // A decode that reports success but gives another length than the block promises counts as a
    // failure too. The output then holds just the blocks before it.
    if (produced != block.size) return -1;
    out->insert(out->end(), frame.begin(), frame.begin() + produced);
  }
  return codec_ok;
}

// A linear congruential generator modulo 2^32, so a seed gives the same bytes on each run. The top
// byte is taken because the low bits of such a generator repeat after very short periods; the
// lowest one merely alternates.
std::vector<uint8_t> random_bytes(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// A random chunk, zeros up to the window size, the chunk again: its repeat
// lies exactly one window back.
std::vector<uint8_t> far_repeat(uint32_t window) {
  // A quarter of the window, at most 4096 bytes: a window of 1024 gives a chunk of 256 and 1280
  // bytes in all, one of 2 MiB gives a chunk of 4096. The chunk is thus shorter than the window,
  // and the resize below pads it and cannot cut it.
  const uint32_t chunk = window / 4 < 4096 ? window / 4 : 4096;
  std::vector<uint8_t> data = random_bytes(chunk, window);
  data.resize(window, 0);
  // The chunk is copied out first, since inserting a vector's own range into itself is not
  // allowed: growing it may invalidate the source iterators.
  std::vector<uint8_t> head(data.begin(), data.begin() + chunk);
  data.insert(data.end(), head.begin(), head.end());
  return data;
}

// The rig's memory alone: no file callbacks, so a spill file cannot happen.
CabinetCallbacks heap_callbacks(quantum_test::SpillRig& rig) {
  return {&rig, quantum_test::rig_alloc, quantum_test::rig_free, nullptr, nullptr, nullptr, nullptr, nullptr};
}

enum InputKind { words, noise, zeros, repeat_at_window };
// Indexed by InputKind, so the order here must follow the enum. The names end up in test names and
// traces.
const char* const kind_names[] = {"words", "noise", "zeros", "repeat_at_window"};

// The window serves as the seed for words and noise, so the text differs from one window size to
// the next. Noise (40000 bytes) and zeros (70000) are longer than one 32768 byte frame, so history
// has to carry over from block to block.
std::vector<uint8_t> make_input(InputKind kind, uint32_t window) {
  switch (kind) {
    case words: return quantum_test::word_text(150000, window);
    case noise: return random_bytes(40000, window);
    case zeros: return std::vector<uint8_t>(70000, 0);
    case repeat_at_window: return far_repeat(window);
  }
  // Reached only by a value outside the four kinds.
  return {};
}

class QuantumRoundTrip : public testing::TestWithParam<std::tuple<uint32_t, InputKind>> {};

// Encodes the whole input first, then takes one decoder instance through create, reset, decode and
// release. The count of live blocks is read after release, when everything the decoder took from
// the rig must have been given back.
TEST_P(QuantumRoundTrip, DecodesWhatTheEncoderMade) {
  quantum_test::SpillRig rig;
  const CabinetCallbacks heap = heap_callbacks(rig);
  const auto [bits, kind] = GetParam();
  const std::vector<uint8_t> input = make_input(kind, 1u << bits);
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, bits), 1);
  const std::vector<Block> blocks = encode(&encoder, input);

  void* instance = nullptr;
  ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(bits), &heap, &instance),
            codec_ok);
  ASSERT_EQ(quantum_codec.reset(instance), codec_ok);
  std::vector<uint8_t> out;
  EXPECT_EQ(decode(instance, blocks, &out), codec_ok);
  EXPECT_TRUE(out == input) << "decoded bytes differ";
  EXPECT_EQ(quantum_codec.release(instance), codec_ok);
  EXPECT_EQ(rig.live_blocks, 0);

  // The inputs are chosen to reach what they are named for.
  const cabwriter::QuantumEncoderCounts& c = encoder.counts;
  // Equal bytes alone would not show which parts of the format were used. The encoder's counters
  // prove that the text made it use the first three match counters and reorder its models more
  // than twice, so the decoder had to follow.
  if (kind == words) {
    EXPECT_GT(c.matches[0], 0u);
    EXPECT_GT(c.matches[1], 0u);
    EXPECT_GT(c.matches[2], 0u);
    EXPECT_GT(c.reorders, 2u);
  }
  if (kind == noise) {
    EXPECT_GT(c.reorders, 2u);
  }
  if (kind == repeat_at_window) {
    // The repeat must be found at the full window and not one byte short of it: for 10 bits the
    // second chunk starts at 1024 and its source at 0, a distance of exactly 1024.
    EXPECT_EQ(c.longest_distance, 1u << bits);
  }
}

// Range leaves out its end, so the windows are 10 to 21 bits; with four inputs each that makes 48
// tests.
INSTANTIATE_TEST_SUITE_P(
    AllWindows, QuantumRoundTrip,
    testing::Combine(testing::Range(10u, 22u), testing::Values(words, noise, zeros, repeat_at_window)),
    [](const testing::TestParamInfo<QuantumRoundTrip::ParamType>& info) {
      // Gives names such as words_w10. GoogleTest accepts only letters, digits and underscores
      // here, and each name must be unique.
      return std::string(kind_names[std::get<1>(info.param)]) + "_w" +
             std::to_string(std::get<0>(info.param));
    });

TEST(QuantumRoundTripFrames, UnevenFrameSizesKeepHistoryAcrossFrames) {
  quantum_test::SpillRig rig;
  const CabinetCallbacks heap = heap_callbacks(rig);
  const std::vector<uint8_t> input = quantum_test::word_text(120000, 3);
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 16), 1);
  // Tiny, odd and full frames follow each other, so matches have to reach back over several frame
  // borders, and a frame of one byte must leave encoder and decoder in step.
  const std::vector<Block> blocks = encode(&encoder, input, {1, 2, 3, 700, 32768, 5, 12000, 32767});
  void* instance = nullptr;
  ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(16), &heap, &instance),
            codec_ok);
  quantum_codec.reset(instance);
  std::vector<uint8_t> out;
  EXPECT_EQ(decode(instance, blocks, &out), codec_ok);
  EXPECT_TRUE(out == input);
  quantum_codec.release(instance);
}

// The second frame repeats random bytes that hardly compress by themselves. At a distance of 30000
// the first copy is still inside the 65536 byte window, so the encoder can code the second almost
// wholly as matches.
TEST(QuantumRoundTripFrames, SecondFrameIsCodedFromTheFirstOnesHistory) {
  quantum_test::SpillRig rig;
  const CabinetCallbacks heap = heap_callbacks(rig);
  const std::vector<uint8_t> frame = random_bytes(30000, 11);
  std::vector<uint8_t> input = frame;
  input.insert(input.end(), frame.begin(), frame.end());
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 16), 1);
  const std::vector<Block> blocks = encode(&encoder, input, {30000});
  ASSERT_EQ(blocks.size(), 2u);
  // If the first block takes about 30000 bytes, the second must stay below about 1500, which is
  // possible only if the encoder kept its history between the frames.
  EXPECT_LT(blocks[1].data.size(), blocks[0].data.size() / 20);

  void* instance = nullptr;
  ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(16), &heap, &instance),
            codec_ok);
  quantum_codec.reset(instance);
  std::vector<uint8_t> out;
  EXPECT_EQ(decode(instance, blocks, &out), codec_ok);
  EXPECT_TRUE(out == input);

  // Without the first frame (and its models) the second cannot come out right.
  quantum_codec.reset(instance);
  std::vector<uint8_t> alone;
  const int result = decode(instance, {blocks[1]}, &alone);
  // Either outcome will do, an error or wrong bytes, as the codec need not notice the missing
  // history. The comparison runs only after a successful decode, when alone is as long as frame.
  EXPECT_TRUE(result != codec_ok ||
              !std::equal(alone.begin(), alone.end(), frame.begin()));
  quantum_codec.release(instance);
}

TEST(QuantumRoundTripFrames, ResetStartsEachFolderAfresh) {
  quantum_test::SpillRig rig;
  const CabinetCallbacks heap = heap_callbacks(rig);
  const std::vector<uint8_t> first = quantum_test::word_text(80000, 21);
  const std::vector<uint8_t> second = quantum_test::word_text(50000, 22);
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 15), 1);
  const std::vector<Block> folder1 = encode(&encoder, first);
  // Encoder and decoder have to reset at the same border between folders; the decoder's matching
  // reset comes between its two decode calls below.
  cabwriter::quantum_encoder_reset(&encoder);
  const std::vector<Block> folder2 = encode(&encoder, second);

  void* instance = nullptr;
  ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(15), &heap, &instance),
            codec_ok);
  quantum_codec.reset(instance);
  std::vector<uint8_t> out1, out2, stale;
  EXPECT_EQ(decode(instance, folder1, &out1), codec_ok);
  quantum_codec.reset(instance);
  EXPECT_EQ(decode(instance, folder2, &out2), codec_ok);
  EXPECT_TRUE(out1 == first);
  EXPECT_TRUE(out2 == second);

  // The same second folder read on without a reset: the adapted models misread it.
  quantum_codec.reset(instance);
  // Decoding the first folder again brings the models and the window into the state it leaves
  // behind. The output is then cleared, so that only the second folder's bytes are compared.
  EXPECT_EQ(decode(instance, folder1, &stale), codec_ok);
  stale.clear();
  const int result = decode(instance, folder2, &stale);
  EXPECT_TRUE(result != codec_ok || stale != second);
  quantum_codec.release(instance);
}

// A folder's last block may keep only the head of a frame coded whole to
// 32 KiB: the bytes up to its cbUncomp, ending anywhere, inside a match too.
TEST(QuantumRoundTripFrames, LastBlockMayKeepTheHeadOfAWholeFrame) {
  quantum_test::SpillRig rig;
  const CabinetCallbacks heap = heap_callbacks(rig);
  for (const InputKind kind : {words, zeros}) {
    SCOPED_TRACE(kind_names[kind]);
    const std::vector<uint8_t> input =
        kind == words ? quantum_test::word_text(2 * 32768, 5) : std::vector<uint8_t>(2 * 32768, 0);
    QuantumEncoder encoder;
    ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 16), 1);
    const std::vector<Block> whole = encode(&encoder, input);
    ASSERT_EQ(whole.size(), 2u);
    void* instance = nullptr;
    ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(16), &heap, &instance), codec_ok);
    for (uint32_t kept = 1; kept < 32768; kept += kept < 40 || kept > 32700 ? 1 : 331) {
      std::vector<Block> blocks = whole;
      // Only the promised length changes; the compressed bytes are still those of the full frame.
      // The decoder has to stop after kept bytes and accept that coded data remains.
      blocks[1].size = kept;
      quantum_codec.reset(instance);
      std::vector<uint8_t> out;
      ASSERT_EQ(decode(instance, blocks, &out), codec_ok) << kept;
      // With both ends given, std::equal checks the length as well: for kept = 1 the output must
      // be exactly 32769 bytes.
      ASSERT_TRUE(std::equal(out.begin(), out.end(), input.begin(), input.begin() + 32768 + kept)) << kept;
    }
    quantum_codec.release(instance);
  }
  EXPECT_EQ(rig.live_blocks, 0);
}

// The window in a spill file with a few pages in memory gives the same bytes.
class QuantumSpillRoundTrip : public testing::TestWithParam<std::tuple<uint32_t, int>> {};

TEST_P(QuantumSpillRoundTrip, MatchesTheInMemoryWindow) {
  const auto [bits, pages] = GetParam();
  std::vector<uint8_t> input = quantum_test::word_text(100000, bits);
  const std::vector<uint8_t> repeat = far_repeat(1u << bits);
  // The repeat at the end has its source a full window back, so copying it needs the oldest bytes
  // the window still holds, the ones least likely to be in one of the few pages in memory.
  input.insert(input.end(), repeat.begin(), repeat.end());
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, bits), 1);
  const std::vector<Block> blocks = encode(&encoder, input);

  quantum_test::SpillRig rig;
  // The rig's limits have to be in place before create is called with its callbacks.
  rig.refuse_from = 1u << bits;
  rig.pages_allowed = pages;
  void* instance = nullptr;
  ASSERT_EQ(quantum_codec.create(cabwriter::quantum_type_word(bits), &rig.callbacks,
                                 &instance),
            codec_ok);
  quantum_codec.reset(instance);
  std::vector<uint8_t> out;
  EXPECT_EQ(decode(instance, blocks, &out), codec_ok);
  EXPECT_TRUE(out == input);
  // Without these counts the test could pass on a window that never left memory. One open here and
  // one close after release show that a single file served the whole run and was closed with the
  // instance.
  EXPECT_EQ(rig.opens, 1);
  EXPECT_GT(rig.writes, 0);
  EXPECT_GT(rig.reads, 0);
  quantum_codec.release(instance);
  EXPECT_EQ(rig.closes, 1);
  EXPECT_EQ(rig.live_blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(FewPages, QuantumSpillRoundTrip,
                         testing::Values(std::make_tuple(14u, 3), std::make_tuple(17u, 3),
                                         std::make_tuple(17u, 9), std::make_tuple(21u, 5)));

// ---- cabinets for an independent extractor

// One folder, one file, the blocks as data blocks with checksums.
std::vector<uint8_t> quantum_cabinet(uint32_t bits, const std::string& name,
                                     const std::vector<Block>& blocks, uint32_t file_size) {
  TestFolder folder;
  folder.type = cabwriter::quantum_type_word(bits);
  // The cast fits, as a frame holds at most 32768 bytes. The entry's size below must agree with
  // the sum of these block sizes.
  for (const Block& b : blocks) folder.blocks.push_back(TestBlock{b.data, static_cast<uint16_t>(b.size)});
  TestEntry entry;
  entry.name = name;
  entry.size = file_size;
  TestCabinet cabinet;
  cabinet.folders.push_back(folder);
  cabinet.entries.push_back(entry);
  return serialize(cabinet);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class QuantumCabextract : public testing::TestWithParam<uint32_t> {};

// If encoder and decoder shared a misreading of the format, the round trips
// above would still pass; an extractor written by others would not.
TEST_P(QuantumCabextract, IndependentExtractorReadsTheEncodersCabinet) {
  if (std::system("command -v cabextract >/dev/null 2>&1") != 0) GTEST_SKIP() << "cabextract is not installed";
  const uint32_t bits = GetParam();
  std::vector<uint8_t> input = quantum_test::word_text(400000, 40 + bits);
  const std::vector<uint8_t> noise = random_bytes(60000, bits);
  input.insert(input.end(), noise.begin(), noise.end());
  const std::vector<uint8_t> repeat = far_repeat(1u << bits);
  input.insert(input.end(), repeat.begin(), repeat.end());
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, bits), 1);
  const std::vector<Block> blocks = encode(&encoder, input);
  // Makes sure that the extractor is given a stream with many model reorders, where a misreading
  // of the format would show.
  ASSERT_GT(encoder.counts.reorders, 10u);

  // The window size in the name keeps the instances of this test from writing to each other's
  // files when they run in parallel.
  const std::string dir = testing::TempDir() + "quantum_cabextract_" + std::to_string(bits);
  const std::string cab = dir + ".cab", out = dir + ".out";
  write_file(cab, quantum_cabinet(bits, "data.bin", blocks, static_cast<uint32_t>(input.size())));
  // With -p the extractor writes file contents to standard output, and the cabinet holds one file,
  // so the redirected output can be compared whole with the input.
  const std::string command = "cabextract -q -p '" + cab + "' > '" + out + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(quantum_test::read_file(out) == input) << "cabextract's output differs";
  std::remove(cab.c_str());
  std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(SomeWindows, QuantumCabextract, testing::Values(10u, 13u, 16u, 21u));

// The independent extractor reads a last block that keeps the head of a
// whole frame as the decoder does.
TEST(QuantumCabextractFrames, LastBlockKeepingTheHeadOfAWholeFrame) {
  if (std::system("command -v cabextract >/dev/null 2>&1") != 0) GTEST_SKIP() << "cabextract is not installed";
  const std::vector<uint8_t> input = quantum_test::word_text(2 * 32768, 6);
  QuantumEncoder encoder;
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 16), 1);
  std::vector<Block> blocks = encode(&encoder, input);
  ASSERT_EQ(blocks.size(), 2u);
  blocks[1].size = 1000;
  // The file size written to the cabinet must match the shortened block: 32768 + 1000 = 33768
  // bytes.
  const std::vector<uint8_t> head(input.begin(), input.begin() + 32768 + 1000);
  const std::string dir = testing::TempDir() + "quantum_cabextract_head";
  const std::string cab = dir + ".cab", out = dir + ".out";
  write_file(cab, quantum_cabinet(16, "data.bin", blocks, static_cast<uint32_t>(head.size())));
  const std::string command = "cabextract -q -p '" + cab + "' > '" + out + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(quantum_test::read_file(out) == head) << "cabextract's output differs";
  std::remove(cab.c_str());
  std::remove(out.c_str());
}

// Rewrites the hand-made cabinet that the portable decoder tests read.
TEST(QuantumFixture, WritesThePortableFixtureWhenAsked) {
  const char* dir = std::getenv("PENDREL_WRITE_QUANTUM_FIXTURE");
  // Ordinary runs skip here, so the data folder is written only on request.
  if (dir == nullptr) GTEST_SKIP() << "set PENDREL_WRITE_QUANTUM_FIXTURE to the data folder to rewrite it";
  const std::vector<uint8_t> input = quantum_test::word_text(72000, 7);
  QuantumEncoder encoder;
  // A window of 16384 bytes is smaller than a full frame, so the decoder's window wraps within a
  // single block.
  ASSERT_EQ(cabwriter::quantum_encoder_init(&encoder, 14), 1);
  const std::vector<Block> blocks = encode(&encoder, input);
  write_file(std::string(dir) + "/quantum_w14_words.cab",
             quantum_cabinet(14, "words.txt", blocks, static_cast<uint32_t>(input.size())));
}

}  // namespace
