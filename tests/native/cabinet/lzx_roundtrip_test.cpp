// LZX codec against the cabinet writer's LZX compressor: many inputs, every
// window size, with and without E8 call translation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "builder/cabwriter/lzx_encoder.h"
#include "tests/native/cabinet/cab_test_support.h"
#include "tests/portable/cabinet/codec_harness.h"
#include "tests/portable/cabinet/test_cabinet.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Looks like x86 code: call instructions (0xE8 + 32-bit relative target)
// among opcode-ish bytes, with E8 bytes in every position of a frame's tail,
// and long repeats from far back (beyond small windows).
Bytes code_like(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    uint32_t pick = rng() % 10;
    if (pick < 3) {
      out.push_back(0xE8);
      // Targets run from -200000 to 199999, so calls go both backwards and forwards; the shifts
      // below store them low byte first, as x86 does.
      int32_t target = static_cast<int32_t>(rng() % 400000) - 200000;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(target >> (8 * i)));
    } else if (pick < 4 && out.size() > 70000) {
      // The copy starts 33000 to 62999 bytes back: out of reach for a 15-bit window (32768),
      // within reach from 16 bits on. The 70000 check above keeps from above zero, and len stays
      // under 2100, so the source ends before the bytes being added.
      size_t from = out.size() - 33000 - rng() % 30000, len = 100 + rng() % 2000;
      for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
    } else {
      static const uint8_t ops[] = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x89, 0x45, 0xFC, 0x5D, 0xC3, 0x90, 0x00};
      for (int i = 0; i < 6; ++i) out.push_back(ops[rng() % 12]);
    }
  }
  // Cut to length before the marks go in, since the loop overshoots n. The marks land 5, 8, 11 and
  // 14 bytes before the end of each full frame; the one at 11 lies inside the operand of the one
  // at 14.
  out.resize(n);
  // 0xE8 right before and inside each frame's last bytes.
  for (size_t frame = 32768; frame <= n; frame += 32768)
    for (size_t back = 5; back <= 16; back += 3) out[frame - back] = 0xE8;
  return out;
}

Bytes repeats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes unit = cabtest::random_data(1000 + rng() % 50000, seed + 1);
  Bytes out;
  while (out.size() < n) {
    out.insert(out.end(), unit.begin(), unit.end());
    // A run of 0 to 299 equal bytes varies the distance between copies of unit.
    out.insert(out.end(), rng() % 300, static_cast<uint8_t>(rng()));
  }
  out.resize(n);
  return out;
}

// A failed ASSERT returns from this helper only; the calling loop goes on with its next input.
void expect_round_trip(const Bytes& data, int window_bits, uint32_t e8, int level) {
  LzxParams params;
  params.window_bits = window_bits;
  params.e8_translation_size = e8;
  params.level = level;
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_EQ(lzx_compress(data.data(), data.size(), params, &frames), 1);
  std::vector<codec_test::Block> blocks;
  // Each frame stands for 32768 input bytes, the last for the rest: 100001 bytes give three full
  // blocks and one of 1697.
  for (size_t i = 0; i < frames.size(); ++i)
    blocks.push_back({frames[i], static_cast<uint32_t>(std::min<size_t>(32768, data.size() - 32768 * i))});
  // The type word holds the method in its low byte and the window above it: 21 bits give 0x1503.
  codec_test::Decoded d =
      codec_test::decode_blocks(lzx_codec, static_cast<uint16_t>(3 | (window_bits << 8)), blocks);
  ASSERT_EQ(d.result, codec_ok) << "block " << d.failed_block;
  ASSERT_EQ(d.bytes.size(), data.size());
  ASSERT_TRUE(d.bytes == data);
}

TEST(LzxRoundTrip, EveryWindowSize) {
  struct Input {
    const char* name;
    Bytes data;
  };
  const Input inputs[] = {
      {"text 200000", cabtest::text_data(200000, 1)},
      {"random 70000", cabtest::random_data(70000, 2)},
      {"code 300000", code_like(300000, 3)},
      {"repeats 400000", repeats(400000, 4)},
      {"zeros 100001", Bytes(100001, 0)},
  };
  for (int bits = 15; bits <= 21; ++bits) {
    for (const Input& in : inputs) {
      for (uint32_t e8 : {0u, 12000000u}) {
        SCOPED_TRACE(std::string(in.name) + ", window " + std::to_string(bits) + ", e8 " + std::to_string(e8));
        expect_round_trip(in.data, bits, e8, 9);
      }
    }
  }
}

TEST(LzxRoundTrip, ManySizesAndLevels) {
  std::mt19937 rng(5);
  std::vector<size_t> sizes = {1, 2, 3, 10, 11, 12, 257, 32767, 32768, 32769, 65536};
  for (int i = 0; i < 20; ++i) sizes.push_back(1 + rng() % 150000);
  int round = 0;
  for (size_t n : sizes) {
    // Counting starts at 1, so the ninth size, 32768, gets code_like data, a 17-bit window,
    // translation and level 1.
    ++round;
    Bytes data = round % 3 == 0 ? code_like(n, static_cast<uint32_t>(n))
                 : round % 3 == 1 ? cabtest::text_data(n, static_cast<uint32_t>(n))
                                  : repeats(n, static_cast<uint32_t>(n));
    int bits = 15 + round % 7;
    SCOPED_TRACE(std::to_string(n) + " bytes, window " + std::to_string(bits));
    expect_round_trip(data, bits, round % 2 ? 1u << 24 : 0u, round % 2 ? 1 : 9);
  }
}

// Unlike Quantum's, a folder's last, shorter LZX block may not end inside a
// match of a frame coded on to 32 KiB: LZX matches never run past a frame's
// end, and the independent extractor refuses such a block as well. Between
// two matches the block keeps the frame's head.
TEST(LzxRoundTrip, LastShorterBlockEndsBetweenMatchesOnly) {
  const Bytes zeros(2 * 32768, 0);
  LzxParams params;
  params.window_bits = 16;
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_EQ(lzx_compress(zeros.data(), zeros.size(), params, &frames), 1);
  ASSERT_EQ(frames.size(), 2u);
  std::string log;
  const bool have_cabextract = cabtest::run("cabextract --version", &log) == 0;
  const std::string cab = testing::TempDir() + "lzx_last_block_head.cab";
  // The second frame is matches of 257 bytes.
  struct Case {
    uint16_t kept;
    int result;
  };
  for (const Case c :
       {Case{257, codec_ok}, Case{1028, codec_ok}, Case{1000, codec_bad_data}, Case{32767, codec_bad_data}}) {
    SCOPED_TRACE(c.kept);
    const codec_test::Decoded d =
        codec_test::decode_blocks(lzx_codec, 3 | (16 << 8), {{frames[0], 32768}, {frames[1], c.kept}});
    EXPECT_EQ(d.result, c.result);
    if (c.result == codec_ok) EXPECT_TRUE(d.bytes == Bytes(32768 + c.kept, 0));
    if (!have_cabextract) continue;
    TestFolder folder;
    folder.type = 3 | (16 << 8);
    folder.blocks = {{frames[0], 32768}, {frames[1], c.kept}};
    TestEntry entry;
    entry.name = "zeros";
    entry.size = 32768u + c.kept;
    TestCabinet cabinet;
    cabinet.folders.push_back(folder);
    cabinet.entries.push_back(entry);
    ASSERT_EQ(cabtest::write_file(cab, serialize(cabinet)), 1);
    EXPECT_EQ(cabtest::run("cabextract -q -t " + cabtest::quote(cab), &log) == 0, c.result == codec_ok) << log;
  }
  std::remove(cab.c_str());
}

}  // namespace
