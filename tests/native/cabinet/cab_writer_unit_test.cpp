// The writer's own pieces: checksum, Huffman lengths, MSZIP history, LZX
// block choices, and the refusal of descriptions a cabinet cannot hold.
#include <gtest/gtest.h>

#include "builder/cabwriter/cab_writer.h"
#include "builder/cabwriter/folder_codec.h"
#include "builder/cabwriter/huffman_lengths.h"
#include "builder/cabwriter/lzx_encoder.h"
#include "cabinet/byte_order.h"
#include "cabinet/cabinet_reader.h"
#include "tests/native/cabinet/cab_test_cases.h"
#include "tests/native/cabinet/cab_test_support.h"

namespace {

// The writer sums each data block with the reader's checksum: data, then
// the block's size fields.
TEST(CabChecksum, MatchesTheReadersForEveryTailLength) {
  std::vector<uint8_t> data = cabtest::random_data(64, 5);
  // Lengths 1 to 13 pass through each remainder modulo 4 with and without whole words before it: 3
  // is a tail alone, 7 one word and a tail of three, 12 three words and no tail.
  for (uint32_t length = 1; length <= 13; ++length) {
    CabDescription description;
    description.folders.resize(1);
    CabFile file;
    file.name = "f";
    file.data.assign(data.begin(), data.begin() + length);
    description.files.push_back(file);
    CabSet set;
    ASSERT_EQ(cab_build(description, CabOptions{}, &set), 1);
    const uint8_t* cab = set.cabinets[0].bytes.data();
    // The fixed header is 36 bytes long here, as a single cabinet without reserves has no optional
    // fields, and the folder entry behind it begins with the offset of its data.
    const uint8_t* block = cab + read_le32(cab + 36);  // folder 0's first data block
    // The sum over the data is passed on as the starting value for the sum over the four size
    // bytes. The stored checksum at the block's start is left out of both.
    EXPECT_EQ(read_le32(block), cabinet::cabinet_checksum(block + 4, 4, cabinet::cabinet_checksum(block + 8, length, 0)))
        << length;
  }
  // Trailing bytes go in with the first of them highest.
  const uint8_t three[] = {0x11, 0x22, 0x33};
  EXPECT_EQ(cabinet::cabinet_checksum(three, 3, 0), 0x112233u);
  const uint8_t five[] = {1, 2, 3, 4, 0xAA};
  // The whole word is read little-endian and the odd byte is then xored into the lowest position,
  // giving 0x040302AB.
  EXPECT_EQ(cabinet::cabinet_checksum(five, 5, 0), 0x04030201u ^ 0xAAu);
}

// Kraft sum of the lengths as a fraction of 2^limit.
uint64_t kraft(const uint8_t* lengths, int count, int limit) {
  // A code of length n takes 2^(limit - n) of the 2^limit places. With limit 16, lengths 1, 2 and
  // 2 take 32768 + 16384 + 16384 = 65536, which is a complete code.
  uint64_t sum = 0;
  for (int i = 0; i < count; ++i)
    if (lengths[i]) sum += uint64_t(1) << (limit - lengths[i]);
  return sum;
}

TEST(HuffmanLengths, StayWithinTheLimitAndFormCompleteCodes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> freqs;
    int limit;
  };
  // Fibonacci counts are the worst case for depth: a plain Huffman tree becomes one chain, with n
  // symbols reaching length n - 1. Thirty symbols would need 29 bits and twenty need 19, beyond
  // their limits of 16 and 15, while eight need 7 and just fit.
  std::vector<uint32_t> fibonacci = {1, 1};
  while (fibonacci.size() < 30) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  std::vector<uint32_t> skewed(656, 0);
  for (size_t i = 0; i < skewed.size(); i += 3) skewed[i] = 1 + uint32_t(i * i * i % 100000);
  // Symbol 7 is not a multiple of 3, so this adds a used symbol whose count dwarfs the rest. The
  // sum of all counts still fits in 32 bits.
  skewed[7] = 4000000000u;
  const Case cases[] = {
      {"fibonacci limit 16", fibonacci, 16},
      {"fibonacci limit 15 (pre-tree)", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 20), 15},
      {"fibonacci limit 7 (aligned tree)", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 8), 7},
      {"main tree sized, skewed", skewed, 16},
      {"two symbols", {0, 5, 0, 9}, 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> lengths(c.freqs.size());
    huffman_lengths(c.freqs.data(), int(c.freqs.size()), c.limit, lengths.data());
    int deepest = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
      deepest = std::max(deepest, int(lengths[i]));
      // A length of zero means the symbol has no code, so it must occur exactly where the count is
      // zero; a used symbol without a code could not be written.
      EXPECT_EQ(lengths[i] == 0, c.freqs[i] == 0) << c.name << " symbol " << i;
    }
    EXPECT_LE(deepest, c.limit) << c.name;
    // A smaller sum would leave bit patterns without a symbol, a larger one would mean codes that
    // overlap. Equality can be asked for because each case has at least two used symbols.
    EXPECT_EQ(kraft(lengths.data(), int(lengths.size()), c.limit), uint64_t(1) << c.limit) << c.name;
  }
}

TEST(HuffmanCodes, AreCanonical) {
  // Shorter codes come first and equal lengths go in symbol order, so symbol 1 gets 0, symbol 0
  // gets 10, and symbols 2 and 3 get 110 and 111. Symbol 4 has no code and its entry is not looked
  // at.
  const uint8_t lengths[] = {2, 1, 3, 3, 0};
  uint16_t codes[5];
  huffman_codes(lengths, 5, codes);
  EXPECT_EQ(codes[1], 0b0);
  EXPECT_EQ(codes[0], 0b10);
  EXPECT_EQ(codes[2], 0b110);
  EXPECT_EQ(codes[3], 0b111);
}

// Compresses one folder and returns the size of its blocks together, leaving the blocks to the
// caller. It returns a value, so a failure is recorded with EXPECT and the function goes on.
size_t folder_bytes(const CabFolder& entry, const std::vector<uint8_t>& data, std::vector<CabBlock>* blocks) {
  std::string error;
  EXPECT_TRUE(compress_folder(entry, data.data(), data.size(), blocks, &error)) << error;
  size_t total = 0;
  for (const CabBlock& b : *blocks) total += b.bytes.size();
  return total;
}

TEST(MszipBlocks, LaterBlocksReferToThePreviousOne) {
  // The second block starts with 24 KiB of the first (24 KiB back: zlib
  // reaches up to 32768 - 262 bytes back), then 8 KiB of new noise.
  std::vector<uint8_t> data = cabtest::random_data(32768, 3);
  // The copy starts at byte 8192 and lands at 32768, so each repeated byte lies 24576 back, within
  // reach of the match window but in the block before.
  std::vector<uint8_t> repeat(data.begin() + 8192, data.end());
  std::vector<uint8_t> noise = cabtest::random_data(8192, 4);
  data.insert(data.end(), repeat.begin(), repeat.end());
  data.insert(data.end(), noise.begin(), noise.end());
  std::vector<CabBlock> blocks;
  folder_bytes(cabtest::folder(cab_method_mszip), data, &blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].bytes[0], 'C');
  EXPECT_EQ(blocks[0].bytes[1], 'K');
  EXPECT_GT(blocks[0].bytes.size(), 32768u) << "random data is stored";
  // The 12 bytes leave room for the two signature bytes and two stored-block headers of five bytes
  // each.
  EXPECT_LE(blocks[0].bytes.size(), 32768u + 12);
  // This holds only if the first block serves as history: the 8192 new bytes do not shrink, and
  // the 1000 are for the matches that cover the other 24576. Without history the block would stay
  // near 32768.
  EXPECT_LT(blocks[1].bytes.size(), 8192u + 1000);
}

TEST(FolderBlocks, AreFullFramesExceptTheLast) {
  // Three full frames and 100 bytes over, so each method has to give four blocks, the last one
  // short.
  std::vector<uint8_t> data = cabtest::text_data(3 * 32768 + 100, 4);
  for (int method : {cab_method_stored, cab_method_mszip, cab_method_quantum, cab_method_lzx}) {
    std::vector<CabBlock> blocks;
    folder_bytes(cabtest::folder(method, 17), data, &blocks);
    ASSERT_EQ(blocks.size(), 4u) << method;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(blocks[i].uncompressed, 32768u);
    EXPECT_EQ(blocks[3].uncompressed, 100u);
  }
}

// The first block type of an LZX stream without E8: bits 1-3 of its first
// 16-bit word.
int first_block_type(const std::vector<uint8_t>& frame) {
  // The top bit of the word is the E8 flag and the next three are the type, so 0x2000 gives 2, an
  // aligned-offset block.
  uint32_t word = read_le16(frame.data());
  return int((word >> 12) & 7);
}

TEST(LzxBlocks, TypeFollowsTheData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int type;
  } cases[] = {
      {"text is verbatim", cabtest::text_data(40000, 1), 1},
      {"records at 8-byte strides are aligned-offset", cabtest::record_data(40000, 2), 2},
      {"noise is uncompressed", cabtest::random_data(40000, 3), 3},
  };
  for (const Case& c : cases) {
    std::vector<CabBlock> blocks;
    size_t total = folder_bytes(cabtest::folder(cab_method_lzx, 16), c.data, &blocks);
    EXPECT_EQ(first_block_type(blocks[0].bytes), c.type) << c.name;
    // 40000 bytes take two frames, and noise may grow by at most 20 bytes in each.
    if (c.type == 3) EXPECT_LE(total, c.data.size() + 2 * 20) << c.name;
  }
}

TEST(LzxE8, EncodeTranslatesCallsInRangeOnly) {
  // 0xE8 at 0 with operand 0x10 (in range) becomes absolute; the one at 5
  // has an operand past the translation size and stays.
  std::vector<uint8_t> frame = {0xE8, 0x10, 0, 0, 0, 0xE8, 0xFF, 0xFF, 0xFF, 0x7F};
  // The filler keeps both E8 bytes far from the last ten bytes of the frame, where LZX does no
  // translation.
  frame.resize(40, 0x90);
  std::vector<uint8_t> before = frame;
  lzx_e8_encode_frame(frame.data(), uint32_t(frame.size()), 1000, 100000);
  EXPECT_EQ(frame[1], 0x10 + 0xE8);  // 0x10 + position 1000 = 0x3F8
  EXPECT_EQ(frame[2], 0x03);
  // From the second E8 to the end nothing may change, which covers its operand 0x7FFFFFFF and the
  // filler.
  EXPECT_TRUE(std::equal(frame.begin() + 5, frame.end(), before.begin() + 5));
}

TEST(CabBuild, RefusesWhatACabinetCannotHold) {
  struct Case {
    const char* name;
    std::function<void(CabDescription*)> make;
  } cases[] = {
      {"no such folder", [](CabDescription* d) { d->files.back().folder = 3; }},
      {"empty name", [](CabDescription* d) { d->files.back().name.clear(); }},
      {"name of 256 bytes", [](CabDescription* d) { d->files.back().name = std::string(256, 'a'); }},
      {"LZX window 22", [](CabDescription* d) { d->folders.back().lzx_window_bits = 22; }},
      {"LZX window 14", [](CabDescription* d) { d->folders.back().lzx_window_bits = 14; }},
      {"Quantum window 9", [](CabDescription* d) { *d->folders.data() = cabtest::folder(cab_method_quantum, 9); }},
      {"Quantum window 22", [](CabDescription* d) { *d->folders.data() = cabtest::folder(cab_method_quantum, 22); }},
      {"method 4", [](CabDescription* d) { d->folders.back().method = 4; }},
  };
  for (const auto& c : cases) {
    CabDescription d;
    // The starting description is valid, and each case spoils one thing in its own copy, so a
    // refusal can be traced to that change. The window cases sit one step outside 15 to 21 for LZX
    // and 10 to 21 for Quantum.
    d.folders.push_back(cabtest::folder(cab_method_lzx, 16));
    d.files.push_back(cabtest::file("a", {1, 2, 3}));
    c.make(&d);
    CabSet set;
    EXPECT_FALSE(cab_build(d, CabOptions(), &set)) << c.name;
    EXPECT_FALSE(set.error.empty()) << c.name;
  }
}

// The method is in the low bits and the window bits are in the high byte: Quantum with 10 is 10 *
// 256 + 2 = 0x0A02. Stored and MSZIP folders also get a window value from the helper's default,
// which must not reach the word.
TEST(CabBuild, TypeWordCarriesMethodAndWindowBits) {
  struct Case {
    CabFolder folder;
    uint16_t word;
  } cases[] = {
      {cabtest::folder(cab_method_stored), 0x0000},   {cabtest::folder(cab_method_mszip), 0x0001},
      {cabtest::folder(cab_method_quantum, 10), 0x0A02}, {cabtest::folder(cab_method_quantum, 21), 0x1502},
      {cabtest::folder(cab_method_lzx, 15), 0x0F03},     {cabtest::folder(cab_method_lzx, 21), 0x1503},
  };
  for (const Case& c : cases) {
    CabDescription d;
    d.folders.push_back(c.folder);
    d.files.push_back(cabtest::file("a", {1, 2, 3}));
    CabSet set;
    ASSERT_TRUE(cab_build(d, CabOptions(), &set)) << set.error;
    cabtest::Walk w;
    ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[0].bytes, &w));
    EXPECT_EQ(w.folders[0].type_word, c.word) << c.folder.method;
  }
}

TEST(CabBuild, TypeWordOverrideIsWrittenAsGiven) {
  CabDescription d;
  d.folders.push_back(cabtest::folder(cab_method_stored));
  // A stored folder's own word would be 0x0000, so this value can come only from the override. The
  // walk does not decompress, so it accepts a word that does not match the data.
  d.folders.back().type_word = 0x1503;
  d.files.push_back(cabtest::file("a", {1, 2, 3}));
  CabSet set;
  ASSERT_TRUE(cab_build(d, CabOptions(), &set));
  cabtest::Walk w;
  ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[0].bytes, &w));
  EXPECT_EQ(w.folders[0].type_word, 0x1503);
}

}  // namespace
