// The reader's codec slot: switching by type word, a fresh stream per folder,
// history kept across blocks and across the cabinets of a set, and the
// bounds on compressed blocks.
#include <gtest/gtest.h>

#include "cabinet/cabinet_reader.h"
#include "copy_run.h"
#include "memory_files.h"
#include "test_cabinet.h"
#include "tests/portable/cabinet/deflate_writer.h"
#include "tests/portable/cabinet/lzx_writer.h"

namespace {

namespace dw = deflate_test;
namespace lw = lzx_test;

// An MSZIP data block: "CK" and the deflate bytes.
TestBlock mszip_block(const dw::Writer& w, uint32_t size) {
  // The signature stands before the deflate data in each block. size is only the claim stored with
  // the block, and tests below change it to one that the data does not meet.
  std::vector<uint8_t> data = {'C', 'K'};
  data.insert(data.end(), w.bytes.begin(), w.bytes.end());
  return {data, static_cast<uint16_t>(size)};
}

// Storing costs 7 bytes: "CK", one byte of deflate block header and two 16-bit lengths. 32768
// bytes of data thus become 32775 bytes of input.
TestBlock mszip_stored(const std::vector<uint8_t>& data) {
  dw::Writer w;
  dw::stored(w, data, true);
  return mszip_block(w, static_cast<uint32_t>(data.size()));
}

// One MSZIP block that is a single match `distance` bytes back.
TestBlock mszip_match(uint32_t length, uint32_t distance) {
  // The block has no literals, so with a distance not below the length each byte comes from the
  // frame before it. It cannot decode correctly on a fresh stream.
  dw::Writer w;
  dw::Tables t = dw::fixed_block(w, true);
  dw::match(w, t, length, distance);
  dw::end_of_block(w, t);
  // Deflate codes do not end on byte boundaries, so the last bits have to be flushed before the
  // bytes are copied.
  dw::flush(w);
  return mszip_block(w, length);
}

// A fresh LZX stream holding data as one uncompressed block, one frame.
TestBlock lzx_uncompressed(const std::vector<uint8_t>& data, uint32_t window_bits = 15) {
  // window_bits must agree with the high byte of the folder's type word: 15 goes with 0x0F03 and
  // 21 with 0x1503.
  lw::Writer w = lw::make_writer(window_bits);
  lw::uncompressed(w, data);
  lw::end_frame(w, static_cast<uint32_t>(data.size()));
  // Only the first block is taken, so data must fit in one frame of 32768 bytes.
  return {w.blocks[0].data, static_cast<uint16_t>(data.size())};
}

// The first vector is taken by value, so the caller's data stays unchanged and can be used for the
// expected result.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReaderCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.reset();
    reader = make_reader(&memory, &error);
  }
  void TearDown() override {
    // The reader has to go first; what is still allocated or open after that is a leak.
    cabinet::destroy(reader);
    EXPECT_EQ(memory.live_allocations(), 0);
    EXPECT_EQ(memory.open_handles(), 0);
  }
  MemoryFiles memory;
  CabinetReader* reader = nullptr;
  CabinetError error{};
};

// Every MSZIP block but the last is a full 32 KiB frame; a match reaches
// back into the previous frame.
TEST_F(ReaderCodecTest, MszipHistoryCarriesAcrossBlocks) {
  std::vector<uint8_t> data = test_bytes(32768, 7);
  TestCabinet cab;
  cab.folders.push_back(TestFolder{1, {mszip_stored(data), mszip_match(50, 100)}});
  // The file covers both blocks, 32818 bytes, so its data is right only if the match found the
  // first frame.
  cab.entries.push_back(TestEntry{"f", 32768 + 50, 0, 0});
  memory.put("c.cab", serialize(cab));
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1) << cabinet_error_name(error.code);
  ASSERT_EQ(run.files.size(), 1u);
  // A match of 50 bytes at distance 100 starts at offset 32668 of the first frame and ends before
  // 32718.
  EXPECT_EQ(run.files[0].data, concat(data, std::vector<uint8_t>(data.end() - 100, data.end() - 50)));
}

// The second cabinet's folder 0 has the first one's type word: the codec
// goes on with its history instead of starting again.
TEST_F(ReaderCodecTest, MszipStreamGoesOnIntoTheNextCabinet) {
  std::vector<uint8_t> data = test_bytes(32768, 7);
  std::vector<uint8_t> whole = concat(data, std::vector<uint8_t>(data.end() - 80, data.end() - 40));
  // Provides the file entries and links of a two-cabinet set. The stored folders are then replaced
  // by MSZIP ones that decode to 32768 and 40 bytes, together the 32808 bytes of the file.
  std::vector<TestCabinet> set = stored_set({{"f", whole}}, {"m0.cab", "m1.cab"}, 32768, 32768, false);
  ASSERT_EQ(set.size(), 2u);
  set[0].folders[0] = TestFolder{1, {mszip_stored(data)}};
  // Copies 40 bytes from 80 back, all of them in the frame that the first cabinet delivered.
  set[1].folders[0] = TestFolder{1, {mszip_match(40, 80)}};
  memory.put("m0.cab", serialize(set[0]));
  memory.put("m1.cab", serialize(set[1]));
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "m0.cab", "", &run), 1) << cabinet_error_name(error.code);
  ASSERT_EQ(run.files.size(), 1u);
  EXPECT_EQ(run.files[0].data, whole);
}

TEST_F(ReaderCodecTest, EachFolderGetsTheCodecOfItsTypeWordAndAFreshStream) {
  std::vector<uint8_t> m = test_bytes(300, 1), s = test_bytes(200, 2), l1 = test_bytes(101, 3),
                       l2 = test_bytes(77, 4), big = test_bytes(500, 5);
  TestCabinet cab;
  cab.folders.push_back(TestFolder{1, {mszip_stored(m)}});
  cab.folders.push_back(TestFolder{0, {TestBlock{s, 200}}});
  cab.folders.push_back(TestFolder{0x0F03, {lzx_uncompressed(l1)}});
  cab.folders.push_back(TestFolder{0x0F03, {lzx_uncompressed(l2)}});  // same word: reset, not replaced
  cab.folders.push_back(TestFolder{0x1503, {lzx_uncompressed(big, 21)}});
  // The entries are not in folder order: "l1 again" goes back from folder 3 to 2 and "m again"
  // from folder 4 to 0. The reader has to start an earlier folder afresh and, for the last one,
  // change the codec back.
  cab.entries = {TestEntry{"m", 300, 0, 0},  TestEntry{"s", 200, 0, 1},  TestEntry{"l1", 101, 0, 2},
                 TestEntry{"l2", 77, 0, 3},  TestEntry{"l1 again", 101, 0, 2}, TestEntry{"big", 500, 0, 4},
                 TestEntry{"m again", 300, 0, 0}};
  memory.put("c.cab", serialize(cab));
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1) << cabinet_error_name(error.code);
  const std::vector<std::vector<uint8_t>> expected = {m, s, l1, l2, l1, big, m};
  ASSERT_EQ(run.files.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(run.files[i].data, expected[i]) << run.files[i].name;
}

TEST_F(ReaderCodecTest, CompressedBlocksWithinAndBeyondTheirBounds) {
  struct Case {
    const char* what;
    uint16_t type;
    TestBlock block;
    uint32_t file_size;
    int32_t code;
  };
  std::vector<uint8_t> full = test_bytes(32768, 9);
  TestBlock too_long = mszip_stored(test_bytes(100, 1));
  too_long.uncompressed = 40000;
  TestBlock short_of_claim = mszip_stored(test_bytes(100, 1));
  // The stream holds 100 bytes, so a claim of 101 leaves the frame one byte short.
  short_of_claim.uncompressed = 101;
  TestBlock no_ck = mszip_stored(test_bytes(100, 1));
  no_ck.data[0] = 'X';
  TestBlock oversized = mszip_stored(test_bytes(100, 1));
  // The valid stream stays at the front and zeros are added up to 32781 bytes. Only the input size
  // is wrong, hence corrupt_cabinet and not decoder_failed.
  oversized.data.resize(32768 + 12 + 1);
  TestBlock lzx_claim = lzx_uncompressed(test_bytes(100, 1));
  lzx_claim.uncompressed = 40000;
  const Case cases[] = {
      {"MSZIP frame of 32768 bytes in 32775 input bytes", 1, mszip_stored(full), 32768, no_error},
      {"LZX frame of 32768 bytes in more than 32768 input bytes", 0x0F03, lzx_uncompressed(full), 32768, no_error},
      {"MSZIP block claiming 40000 bytes", 1, too_long, 100, decoder_failed},
      {"LZX block claiming 40000 bytes", 0x0F03, lzx_claim, 100, decoder_failed},
      {"MSZIP block one byte short of its claim", 1, short_of_claim, 100, decoder_failed},
      {"MSZIP block without CK", 1, no_ck, 100, decoder_failed},
      {"MSZIP block above 32768 + 12 input bytes", 1, oversized, 100, corrupt_cabinet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCabinet cab;
    cab.folders.push_back(TestFolder{c.type, {c.block}});
    cab.entries.push_back(TestEntry{"f", c.file_size, 0, 0});
    memory.put("c.cab", serialize(cab));
    // Each case has its own reader and error, so that a failure cannot affect the code seen by the
    // next case.
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    CopyRun run;
    EXPECT_EQ(run_copy(r, &memory, "c.cab", "", &run), c.code == no_error ? 1 : 0);
    EXPECT_STREQ(cabinet_error_name(own.code), cabinet_error_name(c.code));
    if (c.code == no_error && run.files.size() == 1) {
      // Both cases that succeed carry the same full frame, so one comparison serves them.
      EXPECT_EQ(run.files[0].data, full);
    }
    cabinet::destroy(r);
  }
}

// A block that fills the method's input buffer to its last byte: whatever
// the codec makes of it, nothing is read past the buffer (the sanitizer
// build sees any such read).
TEST_F(ReaderCodecTest, BlocksFillingTheInputBufferAreReadInBounds) {
  struct Case {
    uint16_t type;
    uint32_t input_size;
  };
  // The sizes are 32768 bytes for stored data, 32780 for MSZIP, 43008 for Quantum and 38912 for
  // LZX. Each is the largest block that the reader accepts for the method.
  const Case cases[] = {{0, 32768}, {1, 32768 + 12}, {0x1502, 32768 + 10240}, {0x1503, 32768 + 6144}};
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("type " + std::to_string(c.type) + " seed " + std::to_string(seed));
      TestBlock block{test_bytes(c.input_size, seed), 32768};
      // Without the signature the MSZIP codec would refuse the block at once and not read on to
      // its end.
      if (c.type == 1) block.data[0] = 'C', block.data[1] = 'K';
      TestCabinet cab;
      cab.folders.push_back(TestFolder{c.type, {block}});
      cab.entries.push_back(TestEntry{"f", 32768, 0, 0});
      memory.put("c.cab", serialize(cab));
      CabinetError own{};
      CabinetReader* r = make_reader(&memory, &own);
      CopyRun run;
      // The result is ignored, because arbitrary bytes may or may not decode. Only corrupt_cabinet
      // is ruled out below, as that is the code for a block too big for the buffer.
      run_copy(r, &memory, "c.cab", "", &run);
      EXPECT_NE(own.code, corrupt_cabinet) << "the block fits the buffer";
      cabinet::destroy(r);
      EXPECT_EQ(memory.open_handles(), 0);
    }
  }
  // One byte more does not fit.
  TestCabinet cab;
  // 38913 bytes of LZX input, which the reader must refuse by size before the codec's verdict
  // matters.
  cab.folders.push_back(TestFolder{0x1503, {TestBlock{test_bytes(32768 + 6144 + 1, 1), 32768}}});
  cab.entries.push_back(TestEntry{"f", 32768, 0, 0});
  memory.put("c.cab", serialize(cab));
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 0);
  EXPECT_EQ(error.code, corrupt_cabinet);
}

}  // namespace
