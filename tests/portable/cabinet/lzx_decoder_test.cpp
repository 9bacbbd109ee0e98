// LZX codec: streams made by the test writer, with the bytes they must give.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/portable/cabinet/codec_harness.h"
#include "tests/portable/cabinet/lzx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using codec_test::decode_blocks;
namespace lw = lzx_test;

// The method number 3 sits in the low byte and the window size in the bits above it, so a window
// of 21 bits gives 0x1503.
uint16_t lzx_type(uint32_t window_bits) { return static_cast<uint16_t>(3 | (window_bits << 8)); }

// The seed fixes the sequence, so a failure repeats with the same bytes; the cast keeps the low 8
// bits of each draw.
Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// EXPECT records a failure but still returns whatever was decoded, possibly too few bytes. A
// caller that slices the result by position must ASSERT its size first, as the E8 tests do.
Bytes decode_ok(uint32_t window_bits, const lw::Writer& w) {
  codec_test::Decoded d = decode_blocks(lzx_codec, lzx_type(window_bits), w.blocks);
  EXPECT_EQ(d.result, codec_ok) << "block " << d.failed_block;
  return d.bytes;
}

// Gives only the result code, for streams that are meant to be refused and whose output does not
// matter.
int decode_result(uint32_t window_bits, const lw::Writer& w) {
  return decode_blocks(lzx_codec, lzx_type(window_bits), w.blocks).result;
}

// --- the codec's interface ---------------------------------------------------

TEST(LzxCodec, AcceptsWindowBits15To21Only) {
  codec_test::CountedHeap heap;
  for (uint32_t bits = 0; bits < 32; ++bits) {
    uint32_t size = 0;
    int expected = (bits >= 15 && bits <= 21) ? codec_ok : codec_bad_parameter;
    // query and create must agree on every value. Both ends of the range are crossed, 14 to 15 and
    // 21 to 22.
    EXPECT_EQ(lzx_codec.query(lzx_type(bits), &size), expected) << bits;
    void* instance = nullptr;
    EXPECT_EQ(lzx_codec.create(lzx_type(bits), &heap.callbacks, &instance), expected) << bits;
    if (expected == codec_ok) {
      // 38912 bytes, the longest input that decode takes; InstanceChecksAndMemory passes one byte
      // more and expects codec_bad_data.
      EXPECT_EQ(size, 32768u + 6144u);
      EXPECT_EQ(lzx_codec.release(instance), codec_ok);
    } else {
      // The pointer starts as null in each round, so this shows that a refused create leaves
      // nothing behind that a caller might release.
      EXPECT_EQ(instance, nullptr);
    }
  }
  uint32_t size = 0;
  EXPECT_EQ(lzx_codec.query(0x1501, &size), codec_bad_parameter);  // MSZIP's method number
}

TEST(LzxCodec, InstanceChecksAndMemory) {
  codec_test::CountedHeap heap;
  codec_test::CountedHeap no_memory(true);
  void* instance = nullptr;
  // The type is valid here, so the failure can come only from the heap. Its count of live blocks
  // is checked at the end, after the failed create.
  EXPECT_EQ(lzx_codec.create(lzx_type(21), &no_memory.callbacks, &instance),
            codec_out_of_memory);
  EXPECT_EQ(instance, nullptr);

  ASSERT_EQ(lzx_codec.create(lzx_type(16), &heap.callbacks, &instance), codec_ok);
  uint8_t in[4] = {}, out[8];
  uint32_t produced = 7;
  // Both calls claim sizes far beyond the real 8-byte output and 4-byte input, so they must be
  // refused on the numbers alone, before either buffer is touched.
  EXPECT_EQ(lzx_codec.decode(instance, in, 4, out, codec_max_frame + 1, &produced), codec_frame_too_large);
  EXPECT_EQ(lzx_codec.decode(instance, in, 32768 + 6145, out, 8, &produced), codec_bad_data);
  EXPECT_EQ(lzx_codec.reset(instance), codec_ok);

  // Another codec's instance, and the tag cleared by release.
  void* mszip = nullptr;
  ASSERT_EQ(mszip_codec.create(1, &heap.callbacks, &mszip), codec_ok);
  // All three calls must turn the foreign instance away without changing it, since its own codec
  // still has to release it successfully just below.
  EXPECT_EQ(lzx_codec.decode(mszip, in, 4, out, 8, &produced), codec_bad_instance);
  EXPECT_EQ(lzx_codec.reset(mszip), codec_bad_instance);
  EXPECT_EQ(lzx_codec.release(mszip), codec_bad_instance);
  EXPECT_EQ(mszip_codec.release(mszip), codec_ok);
  EXPECT_EQ(lzx_codec.decode(nullptr, in, 4, out, 8, &produced), codec_bad_instance);
  EXPECT_EQ(lzx_codec.release(instance), codec_ok);
  // Each successful create above has its release, so anything still counted here is a leak.
  EXPECT_EQ(heap.live_blocks, 0);
  EXPECT_EQ(no_memory.live_blocks, 0);
}

// --- uncompressed blocks ------------------------------------------------------

TEST(LzxUncompressed, OddBlockPaddingInsideAFrame) {
  // Blocks of 3 and 1 bytes need a padding byte each, the block of 4 none. Padding is not output,
  // so the frame size is 3 + 4 + 1 = 8.
  lw::Writer w = lw::make_writer(15);
  Bytes a = {'o', 'd', 'd'}, b = {'e', 'v', 'e', 'n'}, c = {'x'};
  lw::uncompressed(w, a);
  lw::uncompressed(w, b);
  lw::uncompressed(w, c);
  lw::end_frame(w, 8);
  EXPECT_EQ(decode_ok(15, w), (Bytes{'o', 'd', 'd', 'e', 'v', 'e', 'n', 'x'}));
}

// An odd block that ends with the frame: its padding byte may close that data
// block or open the next one.
TEST(LzxUncompressed, OddBlockEndingAFrame) {
  // One byte and then 32767 fill the 32768-byte frame exactly, so the second block is both odd and
  // the last thing in its frame.
  Bytes first = random_bytes(32767, 1), second = {'t', 'a', 'i', 'l'};
  Bytes expected = {'A'};
  expected.insert(expected.end(), first.begin(), first.end());
  expected.insert(expected.end(), second.begin(), second.end());
  for (bool pad_in_first : {true, false}) {
    lw::Writer w = lw::make_writer(15);
    lw::uncompressed(w, {'A'});
    lw::uncompressed(w, first, 1, 1, 1, /*pad=*/pad_in_first);
    lw::end_frame(w, 32768);
    // Pushed after end_frame, the zero becomes the first byte of the second data block, ahead of
    // the next block header. The decoder has to remember across calls that a padding byte is still
    // due.
    if (!pad_in_first) w.bytes.push_back(0);
    lw::uncompressed(w, second);
    lw::end_frame(w, 4);
    EXPECT_EQ(decode_ok(15, w), expected) << pad_in_first;
  }
}

TEST(LzxUncompressed, BlockSpanningDataBlocksThenVerbatim) {
  Bytes data = random_bytes(70000, 2);
  lw::Writer w = lw::make_writer(17);
  // One block of 70000 bytes is cut into frames of 32768, 32768 and 4464, and only the first data
  // block carries its header.
  lw::header(w, 3, 70000);
  // Moves the raw part to a 16-bit boundary. If fill is 0 this writes sixteen zero bits, not none.
  lw::put(w, 0, 16 - w.fill);
  // R0 to R2 as three little-endian 32-bit values of 1: the byte 1 falls at i = 0, 4 and 8.
  for (int i = 0; i < 12; ++i) w.bytes.push_back(i % 4 == 0 ? 1 : 0);
  lw::raw_bytes(w, Bytes(data.begin(), data.begin() + 32768));
  lw::end_frame(w, 32768);
  lw::raw_bytes(w, Bytes(data.begin() + 32768, data.begin() + 65536));
  lw::end_frame(w, 32768);
  lw::raw_bytes(w, Bytes(data.begin() + 65536, data.end()));
  // Then a verbatim block repeating the start of the data from far back.
  lw::tree_block(w, 1, 100);
  // At position 70000 an offset of 70000 reaches the very first byte, two frames back. The 17-bit
  // window of 131072 bytes still holds it.
  lw::match(w, 100, 70000);
  // The last frame holds the 4464 raw bytes left over and the 100 copied ones, 4564 in all. The
  // block of 70000 is even, so no padding comes between them.
  lw::end_frame(w, 70000 - 65536 + 100);
  Bytes expected = data;
  expected.insert(expected.end(), data.begin(), data.begin() + 100);
  EXPECT_EQ(decode_ok(17, w), expected);
}

// --- verbatim and aligned blocks ------------------------------------------------

struct Token {
  int kind;  // 0 literal, 1 match with a new offset, 2 repeated offset
  uint32_t value;   // literal byte, offset, or which of R0-R2
  // Unused for literals, which always count as one byte.
  uint32_t length;
};

// Writes tokens into one frame and returns what they expand to, keeping R0-R2
// as the format does.
Bytes write_tokens(lw::Writer& w, const std::vector<Token>& tokens, Bytes history = {}) {
  // Starting from the history lets a match reach output of an earlier block; the return strips it
  // again, so callers get only the new bytes.
  Bytes out = history;
  // Set to 1 on each call, not carried over from an earlier one. A second call for the same stream
  // must therefore not use repeated offsets until it has set them with new matches.
  uint32_t r[3] = {1, 1, 1};
  for (const Token& t : tokens) {
    if (t.kind == 0) {
      lw::literal(w, static_cast<uint8_t>(t.value));
      out.push_back(static_cast<uint8_t>(t.value));
      continue;
    }
    uint32_t offset;
    if (t.kind == 1) {
      lw::match(w, t.length, t.value);
      offset = t.value;
      // The oldest offset moves out first; in the other order R0 would be copied over all three.
      r[2] = r[1];
      r[1] = r[0];
      r[0] = offset;
    } else {
      lw::repeat_match(w, t.length, t.value);
      offset = r[t.value];
      // A repeated offset trades places with R0 and the third one stays put. With 7, 12, 3 in R0
      // to R2, using R1 gives 12, 7, 3; using R0 changes nothing.
      std::swap(r[0], r[t.value]);
    }
    // Copying one byte at a time lets a match read bytes it has just made: offset 1 with length 30
    // repeats the last byte 30 times.
    for (uint32_t i = 0; i < t.length; ++i)  // (invalid offsets too, for streams meant to fail)
      out.push_back(offset && offset <= out.size() ? out[out.size() - offset] : 0);
  }
  return Bytes(out.begin() + static_cast<long>(history.size()), out.end());
}

// The number of output bytes, needed before the tokens are written because the block header comes
// first and states it.
uint32_t token_bytes(const std::vector<Token>& tokens) {
  uint32_t n = 0;
  for (const Token& t : tokens) n += t.kind == 0 ? 1 : t.length;
  return n;
}

// The order matters. Each offset must lie within what came before, so 300 comes only after 358
// bytes are out. The new offsets 3, 12 and 7 leave R0 to R2 as 7, 12, 3, which the three repeated
// matches then use. The whole list expands to 386 bytes.
std::vector<Token> sample_tokens() {
  std::vector<Token> t;
  for (uint8_t c : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}) t.push_back({0, c, 0});
  t.push_back({1, 3, 2});      // shortest match
  t.push_back({1, 12, 40});    // overlapping, needs the length tree
  t.push_back({1, 7, 257});    // longest match
  t.push_back({2, 1, 5});      // R1 (12) swapped to the front
  t.push_back({2, 0, 3});      // R0 again
  t.push_back({2, 2, 9});      // R2 (3)
  t.push_back({1, 1, 30});     // a run of one byte
  t.push_back({1, 300, 20});   // extra bits, some of them aligned
  t.push_back({1, 37, 8});
  return t;
}

TEST(LzxVerbatim, LiteralsMatchesAndRepeatedOffsets) {
  // The same tokens go through verbatim (1) and aligned (2) blocks, and with tree lengths sent
  // with and without runs. The output must be the same all four times.
  for (uint32_t type : {1u, 2u}) {
    for (bool runs : {false, true}) {
      lw::Writer w = lw::make_writer(16);
      std::vector<Token> tokens = sample_tokens();
      lw::Trees trees;
      trees.runs = runs;
      lw::tree_block(w, type, token_bytes(tokens), trees);
      Bytes expected = write_tokens(w, tokens);
      lw::end_frame(w, token_bytes(tokens));
      EXPECT_EQ(decode_ok(16, w), expected) << "type " << type << " runs " << runs;
    }
  }
}

// Trees of a later block are sent as deltas against the earlier block's
// lengths; uneven trees with sparse symbols make those deltas non-trivial.
TEST(LzxVerbatim, SecondBlockTreesAreDeltas) {
  lw::Writer w = lw::make_writer(15);
  std::vector<Token> tokens = sample_tokens();
  uint32_t n = token_bytes(tokens);
  lw::tree_block(w, 1, n);
  Bytes expected = write_tokens(w, tokens);

  lw::Trees skewed;
  skewed.main.assign(w.main_count, 0);
  // A complete code over a few symbols: lengths 1, 2, 3, ..., 15, 16, 16.
  std::vector<uint32_t> used = {'a', 'b', 'c', 'd', 'e', 'f', 256 + 3 * 8 + 1, 256 + 4 * 8 + 2, 256 + 10 * 8 + 7,
                                'x', 'y', 'z', '0', '1', '2', '3', '4'};
  // There are 17 symbols: indexes 0 to 15 get lengths 1 to 16 and the last, '4', gets 16 again.
  // That repeated longest length is what makes the code complete; a 17 would be too long and leave
  // a gap.
  for (size_t i = 0; i < used.size(); ++i) skewed.main[used[i]] = static_cast<uint8_t>(i + 1 < used.size() ? i + 1 : i);
  skewed.length.assign(249, 0);
  // Two 1-bit codes make a complete length tree. Symbol 5 serves the match of length 14, which is
  // 9 + 5; symbol 0 is there only to complete the code.
  skewed.length[0] = 1;
  skewed.length[5] = 1;
  skewed.runs = true;
  // Slot 3 with length 3, slot 4 with length 4, slot 10 with length 9 + 5.
  std::vector<Token> more = {{0, 'a', 0}, {0, '4', 0}, {0, 'z', 0}, {1, 1, 3}, {1, 3, 4},
                             {1, 40, 14}, {0, 'f', 0}};
  // No end_frame comes in between, so this header follows in the middle of the same bit stream.
  // The writer still holds the first block's lengths, against which these trees are sent.
  lw::tree_block(w, 1, token_bytes(more), skewed);
  Bytes history = expected;
  // The match with offset 40 begins 10 bytes into this block and so copies from the first block's
  // output; without the history it would expand to zeros.
  Bytes tail = write_tokens(w, more, history);
  lw::end_frame(w, n + token_bytes(more));
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(decode_ok(15, w), expected);
}

// A block spans frames: each data block restarts the bit stream; matches
// reach back across frames and around the window.
TEST(LzxVerbatim, BlockSpanningFramesAndWindowWrap) {
  // Four frames make 131072 bytes. That goes round the 32 KiB window of 15 bits several times,
  // while the 2 MiB window of 21 bits never fills.
  for (uint32_t bits : {15u, 21u}) {
    lw::Writer w = lw::make_writer(bits);
    const uint32_t frames = 4, total = frames * 32768;
    // A single header covers all four frames, so the later data blocks begin with codes and the
    // decoder must keep its trees and remaining count between calls.
    lw::tree_block(w, 2, total);
    std::mt19937 rng(bits);
    Bytes all;
    for (uint32_t f = 0; f < frames; ++f) {
      uint32_t made = 0;
      Bytes frame;
      while (made < 32768) {
        uint32_t room = 32768 - made;
        uint32_t have = static_cast<uint32_t>(all.size() + frame.size());
        // An offset can reach at most 3 bytes short of the window size, 32765 for 15 bits, and
        // never before the start of the stream.
        uint32_t max_offset = have < (1u << bits) - 3 ? have : (1u << bits) - 3;
        if (max_offset >= 1 && room >= 2 && rng() % 3 == 0) {
          uint32_t length = 2 + rng() % 256;
          // A match may not cross the end of its frame. The test for room >= 2 above keeps the
          // trimmed length at the minimum of 2 or more.
          if (length > room) length = room;
          // Half of the matches use the largest offset allowed, to keep hitting the edge of the
          // window.
          uint32_t offset = rng() % 2 ? 1 + rng() % max_offset : max_offset;
          lw::match(w, length, offset);
          for (uint32_t i = 0; i < length; ++i) {
            // A position in the whole output, which may fall in the unfinished frame. With 32768
            // bytes in all, 10 in frame and offset 3, it is 32775, so frame[7] is copied.
            size_t at = all.size() + frame.size() - offset;
            frame.push_back(at >= all.size() ? frame[at - all.size()] : all[at]);
          }
          made += length;
        } else {
          uint8_t c = static_cast<uint8_t>(rng());
          lw::literal(w, c);
          frame.push_back(c);
          ++made;
        }
      }
      lw::end_frame(w, 32768);
      all.insert(all.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(decode_ok(bits, w), all) << bits;
  }
}

// Offsets beyond 32 KiB need the larger window: the main tree of window 15
// has no slot for them, and an offset from R0 that the window cannot hold is refused.
TEST(LzxVerbatim, WindowSizeLimitsOffsets) {
  Bytes data = random_bytes(3 * 32768, 5);
  // Builds three raw frames, then 16 bytes copied from offset r0. That offset is planted in a
  // block header and used through R0, so it never needs a slot in the main tree.
  auto stream = [&](uint32_t bits, uint32_t r0) {
    lw::Writer w = lw::make_writer(bits);
    lw::header(w, 3, 3 * 32768);
    lw::put(w, 0, 16 - w.fill);
    for (uint32_t r : {1u, 1u, 1u})
      for (int i = 0; i < 4; ++i) w.bytes.push_back(static_cast<uint8_t>(r >> (8 * i)));
    for (int f = 0; f < 3; ++f) {
      lw::raw_bytes(w, Bytes(data.begin() + f * 32768, data.begin() + (f + 1) * 32768));
      lw::end_frame(w, 32768);
    }
    // An empty block: it outputs nothing and serves only to load R0.
    lw::uncompressed(w, {}, r0, 1, 1);
    lw::tree_block(w, 1, 16);
    lw::repeat_match(w, 16, 0);
    lw::end_frame(w, 16);
    return w;
  };
  Bytes expected = data;
  // The copy starts at 98304 - 70000 = 28304.
  expected.insert(expected.end(), data.begin() + 3 * 32768 - 70000, data.begin() + 3 * 32768 - 70000 + 16);
  EXPECT_EQ(decode_ok(21, stream(21, 70000)), expected);
  // 98304 bytes are already out, so the offset does not reach before the stream; only the
  // 32768-byte window makes it bad.
  EXPECT_EQ(decode_result(15, stream(15, 70000)), codec_bad_data);
  Bytes near = data;
  // 32765 is the largest offset for this window, 32768 - 3, and must still work.
  near.insert(near.end(), data.begin() + 3 * 32768 - 32765, data.begin() + 3 * 32768 - 32765 + 16);
  EXPECT_EQ(decode_ok(15, stream(15, 32765)), near);
}

// --- E8 translation -----------------------------------------------------------

// The translation written out plainly: an 0xE8 and its operand stay clear
// of the frame's last 6 bytes, so only offsets below length - 10 count.
Bytes e8_expected(Bytes frame, uint32_t stream_pos, uint32_t size) {
  // Written as a sum because size() - 10 would wrap round for frames shorter than 10 bytes. In 64
  // bytes the last offset looked at is 53.
  for (size_t i = 0; i + 10 < frame.size(); ++i) {
    if (frame[i] != 0xE8) continue;
    int32_t v;
    std::memcpy(&v, &frame[i + 1], 4);
    int64_t cur = static_cast<int64_t>(stream_pos) + static_cast<int64_t>(i);
    int64_t out = v;
    // With size 1048576 and an 0xE8 at stream position 32778, 1000 becomes 1000 - 32778 = -31778
    // and -5 becomes 1048571. A value of -40000 lies below -32778 and stays as it is, as does
    // anything from the size upwards.
    if (v >= 0 && v < static_cast<int64_t>(size)) out = v - cur;
    else if (v < 0 && v >= -cur) out = v + size;
    uint32_t u = static_cast<uint32_t>(out);
    std::memcpy(&frame[i + 1], &u, 4);
    // With the loop's own step this passes the whole operand, so an 0xE8 inside it is not taken
    // for another instruction, even when the value was left alone.
    i += 4;
  }
  return frame;
}

// The filler holds no 0xE8, so there is one candidate at most. The operand is little-endian and is
// cut off at the end of the frame: the one-byte frame holds nothing but the 0xE8.
Bytes e8_frame(size_t length, size_t at, int32_t value) {
  Bytes f(length, 0x11);
  f[at] = 0xE8;
  for (size_t k = 0; k < 4 && at + 1 + k < length; ++k) f[at + 1 + k] = static_cast<uint8_t>(value >> (8 * k));
  return f;
}

struct E8Case {
  const char* name;
  int64_t size;  // -1: no translation header
  size_t frame_length;
  size_t at;
  int32_t value;
  uint32_t before;  // bytes output in earlier frames
  // Decides what the output is compared with: the result of e8_expected, or the input frame
  // itself.
  bool changed;
};

TEST(LzxE8, TranslationRules) {
  const E8Case cases[] = {
      {"positive value becomes relative", 1 << 20, 64, 10, 1000, 32768, true},
      {"negative value within the stream", 1 << 20, 64, 10, -5, 32768, true},
      {"negative value before the stream", 1 << 20, 64, 10, -40000, 32768, false},
      {"value at the translation size", 1 << 20, 64, 10, 1 << 20, 32768, false},
      {"value just below the size", 1 << 20, 64, 10, (1 << 20) - 1, 32768, true},
      {"translation size 0", 0, 64, 10, 1000, 32768, false},
      {"no translation header", -1, 64, 10, 1000, 32768, false},
      {"offset length-11: operand ends before the last 6", 1 << 20, 64, 53, 1000, 32768, true},
      {"offset length-10: operand would reach the last 6", 1 << 20, 64, 54, 1000, 32768, false},
      {"offset length-7", 1 << 20, 64, 57, 1000, 32768, false},
      {"eleven-byte frame, offset 0", 1 << 20, 11, 0, 1000, 32768, true},
      {"eleven-byte frame, offset 1", 1 << 20, 11, 1, 1000, 32768, false},
      {"ten-byte frame", 1 << 20, 10, 0, 1000, 32768, false},
      {"seven-byte frame", 1 << 20, 7, 0, 1000, 32768, false},
      {"five-byte frame", 1 << 20, 5, 0, 1000, 32768, false},
      {"one-byte frame", 1 << 20, 1, 0, 1000, 32768, false},
  };
  for (const E8Case& c : cases) {
    lw::Writer w = lw::make_writer(16, c.size);
    Bytes lead = random_bytes(c.before, 9);
    // Takes every 0xE8 out of the lead, so the frame under test has the only one in the stream.
    for (uint8_t& b : lead) b = b == 0xE8 ? 0 : b;
    if (c.before) {
      lw::uncompressed(w, lead);
      lw::end_frame(w, c.before);
    }
    Bytes frame = e8_frame(c.frame_length, c.at, c.value);
    lw::uncompressed(w, frame);
    lw::end_frame(w, static_cast<uint32_t>(frame.size()));
    Bytes got = decode_ok(16, w);
    // The size must be right before the slice below, which would otherwise step past the end.
    ASSERT_EQ(got.size(), c.before + frame.size()) << c.name;
    Bytes out(got.begin() + c.before, got.end());
    if (c.changed) {
      // Makes sure that the case really changes something; if e8_expected did nothing, the
      // comparison after it could pass without any translation.
      EXPECT_NE(out, frame) << c.name;
      EXPECT_EQ(out, e8_expected(frame, c.before, static_cast<uint32_t>(c.size))) << c.name;
    } else {
      EXPECT_EQ(out, frame) << c.name;
    }
  }
}

// Translation is applied to the output only: a match copying translated
// bytes copies the window's original ones, which are translated again for
// their new position.
TEST(LzxE8, WindowKeepsUntranslatedBytes) {
  lw::Writer w = lw::make_writer(15, 1 << 24);
  Bytes frame1 = e8_frame(32768, 100, 5000);
  lw::uncompressed(w, frame1);
  lw::end_frame(w, 32768);
  lw::tree_block(w, 1, 64);
  // The 0xE8 at 100 lands at offset 20 of frame 2, position 32788. Its original operand 5000 must
  // give 5000 - 32788 = -27788. Had the window kept the translated 4900, the result would be 100
  // lower.
  lw::match(w, 64, 32768 - 80);  // bytes 80..143 of frame 1
  lw::end_frame(w, 64);
  Bytes got = decode_ok(15, w);
  ASSERT_EQ(got.size(), 32768u + 64u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 32768), e8_expected(frame1, 0, 1 << 24));
  Bytes copied(frame1.begin() + 80, frame1.begin() + 144);
  EXPECT_EQ(Bytes(got.begin() + 32768, got.end()), e8_expected(copied, 32768, 1 << 24));
}

// Frames 0..32767 are translated, later ones not.
TEST(LzxE8, StopsAfter32768Frames) {
  lw::Writer w = lw::make_writer(15, 1 << 20);
  // The operand is 16, so frame f gives 16 - 12 * f. Twelve bytes are just enough for an 0xE8 at
  // offset 0 to count, and they keep 32770 frames small.
  Bytes frame = {0xE8, 0x10, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22};
  const uint32_t n = static_cast<uint32_t>(frame.size());
  lw::header(w, 3, n * 32770);
  lw::put(w, 0, 16 - w.fill);
  for (int i = 0; i < 12; ++i) w.bytes.push_back(i % 4 == 0 ? 1 : 0);
  for (int f = 0; f < 32770; ++f) {
    lw::raw_bytes(w, frame);
    lw::end_frame(w, n);
  }
  Bytes got = decode_ok(15, w);
  ASSERT_EQ(got.size(), n * 32770u);
  // Both sides of the limit are looked at. Frame 0 is left out because its 0xE8 is at position 0,
  // where 16 - 0 changes nothing and the EXPECT_NE below would fail.
  for (uint32_t f : {1u, 2u, 32767u, 32768u, 32769u}) {
    Bytes out(got.begin() + n * f, got.begin() + n * (f + 1));
    Bytes expected = f < 32768 ? e8_expected(frame, n * f, 1 << 20) : frame;
    if (f < 32768) {
      EXPECT_NE(expected, frame);
    }
    EXPECT_EQ(out, expected) << "frame " << f;
  }
}

// --- bad streams -----------------------------------------------------------------

TEST(LzxBadData, BlockTypesOtherThan1To3) {
  for (uint32_t type : {0u, 4u, 5u, 6u, 7u}) {
    lw::Writer w = lw::make_writer(15);
    lw::header(w, type, 10);
    // Gives the decoder bits to read after the header, so the refusal is not merely that of a
    // stream that ran out, which has the same result code.
    lw::put(w, 0, 64);
    lw::end_frame(w, 10);
    EXPECT_EQ(decode_result(15, w), codec_bad_data) << type;
  }
}

TEST(LzxBadData, TreesThatCannotBeBuilt) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> main;  // symbol, length; others 0
    bool use_main;
  };
  const Case cases[] = {
      {"over-subscribed", {{'a', 1}, {'b', 1}, {'c', 1}}, false},
      {"incomplete", {{'a', 1}, {'b', 2}}, false},
      {"single code", {{'a', 1}}, false},
      {"all zero but used", {}, true},
  };
  for (const Case& c : cases) {
    lw::Writer w = lw::make_writer(15);
    lw::Trees t;
    t.main.assign(w.main_count, 0);
    for (auto [symbol, length] : c.main) t.main[symbol] = length;
    t.length.assign(249, 0);
    // The block is written by hand up to its trees: the main tree in two parts, the first 256
    // symbols and then the rest, followed by the length tree. The decoder reads them in this
    // order.
    lw::header(w, 1, 4);
    lw::write_lengths(w, w.prev_main, t.main, 0, 256, false);
    lw::write_lengths(w, w.prev_main, t.main, 256, w.main_count, false);
    lw::write_lengths(w, w.prev_length, t.length, 0, 249, false);
    lw::put(w, 0, 64);
    lw::end_frame(w, 4);
    EXPECT_EQ(decode_result(15, w), codec_bad_data) << c.name;
  }
  // An all-zero length tree is fine while no match needs it.
  lw::Writer w = lw::make_writer(15);
  lw::Trees t;
  // Accepted here because three literals never look into the length tree; the empty main tree
  // above fails because the block still has 4 bytes to decode.
  t.length.assign(249, 0);
  lw::tree_block(w, 1, 3, t);
  for (uint8_t c : {'x', 'y', 'z'}) lw::literal(w, c);
  lw::end_frame(w, 3);
  EXPECT_EQ(decode_ok(15, w), (Bytes{'x', 'y', 'z'}));
}

TEST(LzxBadData, PretreeRunsPastThePart) {
  lw::Writer w = lw::make_writer(15);
  lw::header(w, 1, 4);
  std::vector<uint8_t> pre = lw::pretree_lengths();
  for (uint8_t l : pre) lw::put(w, l, 4);
  std::vector<lw::Code> pc = lw::canonical(pre);
  // Each code 0 stands for one unchanged length, so 250 of the 256 in the first part are done and
  // a run of 20 would end at 270.
  for (int i = 0; i < 250; ++i) lw::put_code(w, pc[0]);
  lw::put_code(w, pc[18]);  // 20 zeros, only 6 left
  // The 5-bit count that follows code 18; 0 adds nothing to the shortest run of 20.
  lw::put(w, 0, 5);
  lw::put(w, 0, 64);
  lw::end_frame(w, 4);
  EXPECT_EQ(decode_result(15, w), codec_bad_data);
}

TEST(LzxBadData, MatchesOutsideTheirLimits) {
  struct Case {
    const char* name;
    std::vector<Token> tokens;
    uint32_t block_size;
    uint32_t frame_size;
  };
  // Each case breaks one limit. Offset 3 comes after only 2 bytes, and R0 starts as 1 with nothing
  // output yet. In the last two the tokens make 11 bytes, against a block of 8 and then against a
  // block of 11 in a frame of 8.
  const Case cases[] = {
      {"before the start of the stream", {{0, 'a', 0}, {0, 'b', 0}, {1, 3, 4}}, 6, 6},
      {"repeated offset before the start", {{2, 0, 4}}, 4, 4},
      {"longer than its block", {{0, 'a', 0}, {1, 1, 10}}, 8, 8},
      {"past the end of the frame", {{0, 'a', 0}, {1, 1, 10}}, 11, 8},
  };
  for (const Case& c : cases) {
    lw::Writer w = lw::make_writer(15);
    lw::tree_block(w, 1, c.block_size);
    write_tokens(w, c.tokens);
    lw::end_frame(w, c.frame_size);
    EXPECT_EQ(decode_result(15, w), codec_bad_data) << c.name;
  }
  // R0 of 0 from an uncompressed block's header.
  lw::Writer w = lw::make_writer(15);
  // An offset of 0 would make a match copy from the byte it is about to write, so it must be
  // refused when it is used.
  lw::uncompressed(w, {'a', 'b'}, 0, 1, 1);
  lw::tree_block(w, 1, 3);
  lw::repeat_match(w, 3, 0);
  lw::end_frame(w, 5);
  EXPECT_EQ(decode_result(15, w), codec_bad_data);
}

// Every cut of a stream fails cleanly: no read past the data, no output
// made of bytes that were not there.
TEST(LzxBadData, TruncatedStreams) {
  lw::Writer w = lw::make_writer(16, 1 << 20);
  std::vector<Token> tokens = sample_tokens();
  lw::tree_block(w, 2, token_bytes(tokens));
  write_tokens(w, tokens);
  lw::uncompressed(w, {'r', 'a', 'w'});
  lw::end_frame(w, token_bytes(tokens) + 3);
  // The whole stream has to decode first; otherwise the cuts below could fail for some other
  // reason.
  ASSERT_EQ(decode_result(16, w), codec_ok);
  // The last byte is the odd block's padding, which may also open the next data block.
  const Bytes full = w.blocks[0].data;
  // Starts with no data at all and stops before the cut that loses only the padding byte, since
  // that stream is still valid.
  for (size_t cut = 0; cut + 1 < full.size(); ++cut) {
    // The claimed output size stays the same, so each cut stream promises more than its data can
    // give.
    std::vector<codec_test::Block> blocks = {{Bytes(full.begin(), full.begin() + static_cast<long>(cut)), w.blocks[0].size}};
    EXPECT_EQ(decode_blocks(lzx_codec, lzx_type(16), blocks).result, codec_bad_data) << cut;
  }
}

TEST(LzxBadData, ArbitraryBytesEndWithAResult) {
  std::mt19937 rng(77);
  for (int i = 0; i < 300; ++i) {
    size_t n = rng() % 600;
    Bytes junk(n);
    for (auto& c : junk) c = static_cast<uint8_t>(rng());
    // The second block is tried with the full frame size, and the window goes through 15 to 21 as
    // i advances. A length of 0 is possible too.
    std::vector<codec_test::Block> blocks = {{junk, static_cast<uint32_t>(1 + rng() % 32768)}, {junk, 32768}};
    int rc = decode_blocks(lzx_codec, lzx_type(15 + i % 7), blocks).result;
    EXPECT_TRUE(rc == codec_ok || rc == codec_bad_data) << rc;
  }
}

// --- reset --------------------------------------------------------------------

TEST(LzxReset, StartsAFreshStream) {
  codec_test::CountedHeap heap;
  // The stream has a translation header, but its tokens expand only to the letters a to l, so no
  // 0xE8 turns up and the output equals the plain tokens.
  lw::Writer w = lw::make_writer(15, 1 << 16);
  std::vector<Token> tokens = sample_tokens();
  lw::tree_block(w, 1, token_bytes(tokens));
  Bytes expected = write_tokens(w, tokens);
  lw::end_frame(w, token_bytes(tokens));

  void* instance = nullptr;
  ASSERT_EQ(lzx_codec.create(lzx_type(15), &heap.callbacks, &instance), codec_ok);
  Bytes out(codec_max_frame);
  // Every round sends the same first block, with its stream header and with trees written against
  // all-zero lengths. Lengths, offsets or a header flag left over from the round before would make
  // the second round go wrong.
  for (int round = 0; round < 3; ++round) {
    Bytes input = w.blocks[0].data;
    uint32_t produced = 0;
    ASSERT_EQ(lzx_codec.decode(instance, input.data(), static_cast<uint32_t>(input.size()), out.data(),
                               w.blocks[0].size, &produced),
              codec_ok)
        << round;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + produced), expected);
    EXPECT_EQ(lzx_codec.reset(instance), codec_ok);
  }
  EXPECT_EQ(lzx_codec.release(instance), codec_ok);
}

}  // namespace
