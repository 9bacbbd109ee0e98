// MSZIP codec against zlib's deflate: every 32 KiB block is its own deflate
// stream with the previous block as its dictionary, which is the history the
// codec keeps in its output buffer. Levels and strategies give stored, fixed
// and dynamic blocks, flushes give several deflate blocks per data block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/native/cabinet/cab_test_support.h"
#include "tests/portable/cabinet/codec_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Style {
  const char* name;
  int level;
  int strategy;
  int flush_every;   // 0: none; else Z_SYNC_FLUSH after this many input bytes
  bool vary_params;  // change level and strategy halfway through each block
};

// One MSZIP data block: "CK" + raw deflate of chunk, primed with dictionary.
Bytes compress_block(const Bytes& chunk, const Bytes& dictionary, const Style& s) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, s.level, Z_DEFLATED, -15, 9, s.strategy), Z_OK);
  if (!dictionary.empty())
    EXPECT_EQ(deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())), Z_OK);
  Bytes out(2 + deflateBound(&z, static_cast<uLong>(chunk.size())) + 64 + chunk.size() / 8);
  out[0] = 'C';
  out[1] = 'K';
  z.next_out = out.data() + 2;
  z.avail_out = static_cast<uInt>(out.size() - 2);
  size_t fed = 0;
  while (fed < chunk.size()) {
    size_t step = chunk.size() - fed;
    if (s.flush_every && step > static_cast<size_t>(s.flush_every)) step = static_cast<size_t>(s.flush_every);
    if (s.vary_params && fed < chunk.size() / 2 && fed + step > chunk.size() / 2) step = chunk.size() / 2 - fed;
    if (s.vary_params && fed == chunk.size() / 2 && fed) {
      EXPECT_EQ(deflateParams(&z, s.level == 0 ? 9 : 0, s.strategy == Z_FIXED ? Z_DEFAULT_STRATEGY : Z_FIXED), Z_OK);
    }
    z.next_in = const_cast<Bytef*>(chunk.data() + fed);
    z.avail_in = static_cast<uInt>(step);
    fed += step;
    int flush = fed == chunk.size() ? Z_FINISH : (s.flush_every ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    int rc = deflate(&z, flush);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
  }
  if (chunk.empty()) EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::vector<codec_test::Block> mszip_blocks(const Bytes& data, const Style& s) {
  std::vector<codec_test::Block> blocks;
  for (size_t at = 0; at < data.size(); at += 32768) {
    size_t n = std::min<size_t>(32768, data.size() - at);
    Bytes chunk(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    Bytes dictionary;
    if (at) dictionary.assign(data.begin() + static_cast<long>(at - 32768), data.begin() + static_cast<long>(at));
    blocks.push_back({compress_block(chunk, dictionary, s), static_cast<uint32_t>(n)});
  }
  return blocks;
}

// Structured binary: records with counters, runs of zeros, repeats far back.
Bytes binary_like(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    switch (rng() % 4) {
      case 0:
        out.insert(out.end(), rng() % 600, 0);
        break;
      case 1:
        for (int i = 0; i < 64; ++i) out.push_back(static_cast<uint8_t>(out.size() * 7));
        break;
      case 2:
        if (out.size() > 40000) {
          size_t from = out.size() - 20000 - rng() % 12000, len = 50 + rng() % 3000;
          for (size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
        }
        break;
      default:
        for (int i = 0; i < 200; ++i) out.push_back(static_cast<uint8_t>(rng() % 16));
    }
  }
  out.resize(n);
  return out;
}

TEST(MszipZlib, RoundTripsAcrossLevelsStrategiesAndSizes) {
  const Style styles[] = {
      {"level 0 (stored)", 0, Z_DEFAULT_STRATEGY, 0, false},
      {"level 1", 1, Z_DEFAULT_STRATEGY, 0, false},
      {"level 6", 6, Z_DEFAULT_STRATEGY, 0, false},
      {"level 9", 9, Z_DEFAULT_STRATEGY, 0, false},
      {"fixed codes", 6, Z_FIXED, 0, false},
      {"Huffman only", 6, Z_HUFFMAN_ONLY, 0, false},
      {"run lengths", 6, Z_RLE, 0, false},
      {"filtered", 6, Z_FILTERED, 0, false},
      {"sync flushes", 6, Z_DEFAULT_STRATEGY, 3000, false},
      {"stored then dynamic", 0, Z_DEFAULT_STRATEGY, 0, true},
      {"fixed then dynamic", 6, Z_FIXED, 5000, true},
  };
  struct Input {
    const char* name;
    Bytes data;
  };
  const Input inputs[] = {
      {"one byte", {'x'}},
      {"text 1000", cabtest::text_data(1000, 1)},
      {"text 32767", cabtest::text_data(32767, 2)},
      {"text 32768", cabtest::text_data(32768, 3)},
      {"text 32769", cabtest::text_data(32769, 4)},
      {"text 200000", cabtest::text_data(200000, 5)},
      {"random 70000", cabtest::random_data(70000, 6)},
      {"zeros 100000", Bytes(100000, 0)},
      {"binary 300000", binary_like(300000, 7)},
  };
  for (const Style& s : styles) {
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(s.name) + ", " + in.name);
      std::vector<codec_test::Block> blocks = mszip_blocks(in.data, s);
      codec_test::Decoded d = codec_test::decode_blocks(mszip_codec, 1, blocks);
      size_t too_large = blocks.size();
      for (size_t i = 0; i < blocks.size() && too_large == blocks.size(); ++i)
        if (blocks[i].data.size() > 32768 + 12) too_large = i;
      if (too_large < blocks.size()) {
        // Flushes made random data grow past what a data block may hold.
        EXPECT_EQ(d.result, codec_bad_data);
        EXPECT_EQ(d.failed_block, too_large);
        continue;
      }
      ASSERT_EQ(d.result, codec_ok) << "block " << d.failed_block;
      ASSERT_EQ(d.bytes, in.data);
    }
  }
}

// Many sizes around block edges and small ones, at the default settings.
TEST(MszipZlib, RoundTripsManySizes) {
  const Style s = {"default", 6, Z_DEFAULT_STRATEGY, 0, false};
  std::mt19937 rng(9);
  std::vector<size_t> sizes = {1, 2, 3, 4, 257, 258, 259, 32766, 65535, 65536, 65537, 98304};
  for (int i = 0; i < 30; ++i) sizes.push_back(1 + rng() % 120000);
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    Bytes data = (n % 3 == 0) ? binary_like(n, static_cast<uint32_t>(n)) : cabtest::text_data(n, static_cast<uint32_t>(n));
    codec_test::Decoded d = codec_test::decode_blocks(mszip_codec, 1, mszip_blocks(data, s));
    ASSERT_EQ(d.result, codec_ok) << "block " << d.failed_block;
    ASSERT_EQ(d.bytes, data);
  }
}

// A block decoded without the previous block's history is refused rather
// than filled with whatever the buffer held.
TEST(MszipZlib, BlockNeedingHistoryAfterResetFails) {
  const Style s = {"default", 9, Z_DEFAULT_STRATEGY, 0, false};
  Bytes data = cabtest::text_data(3 * 32768, 11);
  std::vector<codec_test::Block> blocks = mszip_blocks(data, s);
  codec_test::Decoded d = codec_test::decode_blocks(mszip_codec, 1, {blocks[1]});
  EXPECT_EQ(d.result, codec_bad_data);
}

}  // namespace
