// The Quantum codec on its own: the vendor-made corpus file, a hand-made
// cabinet, hostile inputs, the error codes, and the spill-file window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cabinet/codec.h"
#include "tests/portable/cabinet/md5_text.h"
#include "tests/portable/cabinet/quantum_test_support.h"

namespace {

// Drives the Quantum codec directly through its create, reset, decode and release calls. Cabinets
// are read whole into memory and parsed into folder and file tables; from there a test either has
// decode_folder walk a folder's blocks in order, or cuts out a single block and passes it to the
// codec itself. A test that needs a cabinet skips when it cannot be loaded, so a pass without the
// corpus proves little. SpillRig supplies the callbacks, and its counters show whether memory and
// the spill file were given back.
std::string corpus_path(const std::string& name) { return std::string(PENDREL_CORPUS_DIR) + "/cab/" + name; }

// The path follows the source file as the compiler was given it, so a relative __FILE__ resolves
// against the working directory. With no separator in it, npos + 1 wraps to 0 and the result is
// plain "data/...".
std::string fixture_path() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\") + 1) + "data/quantum_w14_words.cab";
}

// The MD5 that the independent reader lists for a file of a corpus cabinet.
std::string expected_md5(const std::string& cabinet, const std::string& file) {
  const std::vector<uint8_t> tsv = quantum_test::read_file(corpus_path("EXPECTED.tsv"));
  const std::string text(tsv.begin(), tsv.end());
  // Including the status column in the key means a row with any other status is not found. A
  // missing list reads as empty text and ends the same way, with an empty string.
  const std::string key = cabinet + "\t" + file + "\tOK\t";
  const size_t at = text.find(key);
  return at == std::string::npos ? "" : text.substr(at + key.size(), 32);
}


// The image holds offsets into bytes, not copies of the data, so the two belong together. Bytes
// may be patched in place as long as nothing moves.
struct Corpus {
  std::vector<uint8_t> bytes;
  quantum_test::CabImage image;
};

// Loads a cabinet image; false (with the test skipped) when it is absent.
bool load(const std::string& path, Corpus* corpus) {
  corpus->bytes = quantum_test::read_file(path);
  // parse_cab appends to the image. Returning before it runs leaves the image untouched, which
  // lets load_flush try a second path with the same Corpus.
  if (corpus->bytes.empty()) return false;
  return quantum_test::parse_cab(corpus->bytes, &corpus->image) == 1;
}

// The low four bits of the type word give the compression kind, 2 for Quantum: 0x0E02 & 0x0F = 2.
uint32_t quantum_folder(const Corpus& corpus) {
  for (uint32_t i = 0; i < corpus.image.folders.size(); ++i)
    if ((corpus.image.folders[i].type_word & 0x0F) == 2) return i;
  // Cannot be a real index: the folder count is a 16-bit field, so the highest index is 65534.
  return 0xFFFF;
}

// The vendor file's only data block, and the bytes it decodes to.
struct VendorBlock {
  std::vector<uint8_t> data;
  // The decoded size from the block header, not the length of data.
  uint32_t size;
  uint16_t type_word;
};

bool vendor_block(VendorBlock* block) {
  Corpus corpus;
  if (!load(corpus_path("mszip_lzx_qtm.cab"), &corpus)) return false;
  const uint32_t folder = quantum_folder(corpus);
  if (folder == 0xFFFF) return false;
  const quantum_test::CabFolder& f = corpus.image.folders[folder];
  // A block header is 8 bytes, with the packed size at +4 and the decoded size at +6. The data is
  // taken right behind it, so this relies on a cabinet without reserved bytes per block;
  // decode_folder adds data_reserve at this point.
  const uint32_t packed = quantum_test::le16(corpus.bytes, f.first_block + 4);
  block->size = quantum_test::le16(corpus.bytes, f.first_block + 6);
  block->type_word = f.type_word;
  const auto start = corpus.bytes.begin() + f.first_block + 8;
  block->data.assign(start, start + packed);
  return true;
}

const char vendor_text[] = "If you can read this, the Quantum decompressor is working!\n";

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body. It also declares the block in the caller's scope.
#define LOAD_VENDOR_BLOCK(block)                                                         \
  VendorBlock block;                                                                     \
  if (!vendor_block(&block)) GTEST_SKIP() << "corpus cabinet mszip_lzx_qtm.cab not found"

// Uses EXPECT because ASSERT needs a function returning void. Create is followed by reset, the
// same order decode_folder uses, and a failed create hands null on to the caller.
void* new_instance(uint16_t type_word, const CabinetCallbacks* callbacks) {
  void* instance = nullptr;
  EXPECT_EQ(quantum_codec.create(type_word, callbacks, &instance), codec_ok);
  if (instance != nullptr) {
    EXPECT_EQ(quantum_codec.reset(instance), codec_ok);
  }
  return instance;
}

// ---- real data

TEST(QuantumCorpus, VendorMadeFileDecodesToItsListedMd5) {
  Corpus corpus;
  if (!load(corpus_path("mszip_lzx_qtm.cab"), &corpus)) GTEST_SKIP() << "corpus cabinet not found";
  const std::string md5 = expected_md5("mszip_lzx_qtm.cab", "qtm.txt");
  // An absent row gives an empty string, so this reports a missing listing as such and not as a
  // wrong digest.
  ASSERT_EQ(md5.size(), 32u);
  quantum_test::SpillRig rig;
  const uint32_t folder = quantum_folder(corpus);
  ASSERT_NE(folder, 0xFFFFu);
  std::vector<uint8_t> out;
  ASSERT_EQ(quantum_test::decode_folder(corpus.bytes, corpus.image, folder, quantum_codec,
                                        &rig.callbacks, &out),
            codec_ok);
  const quantum_test::CabFile* file = nullptr;
  for (const auto& f : corpus.image.files)
    if (f.name == "qtm.txt") file = &f;
  ASSERT_NE(file, nullptr);
  // A file's offset counts from the start of its own folder's decoded data, so it only fits this
  // output if the folders match.
  ASSERT_EQ(file->folder, folder);
  // Must hold before the digest is taken, or md5_text would read past the end of out.
  ASSERT_LE(file->offset + file->size, out.size());
  EXPECT_EQ(md5_text(out.data() + file->offset, file->size), md5);
  EXPECT_EQ(rig.live_blocks, 0);
}

TEST(QuantumCorpus, HostileCabinetsAreRefusedAsBadData) {
  for (const char* name : {"cve-2014-9556-qtm-infinite-loop.cab", "cve-2018-18584-qtm-max-size-block.cab"}) {
    SCOPED_TRACE(name);
    Corpus corpus;
    if (!load(corpus_path(name), &corpus)) GTEST_SKIP() << "corpus cabinet " << name << " not found";
    quantum_test::SpillRig rig;
    const uint32_t folder = quantum_folder(corpus);
    ASSERT_NE(folder, 0xFFFFu);
    std::vector<uint8_t> out;
    const int result = quantum_test::decode_folder(corpus.bytes, corpus.image, folder, quantum_codec,
                                                   &rig.callbacks, &out);
    // Both are listed as failures; here the folder's only block is refused.
    EXPECT_EQ(result, codec_bad_data);
    // decode_folder appends a block only after it decoded in full, so empty output shows that the
    // very first block was refused.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(rig.live_blocks, 0);
  }
}

// 524,159 zero bytes in 16 blocks. Each block codes a whole 32 KiB frame,
// the last one too: its 32,639 bytes end inside the frame's last match (126
// matches of 259 bytes, then 134 bytes from offset 32634).
const char flush_cabinet[] = "cve-2010-2801-qtm-flush.cab";

bool load_flush(Corpus* corpus) {
  return load(corpus_path(flush_cabinet), corpus) ||
         load(std::string(PENDREL_CORPUS_DIR) + "/incoming/" + flush_cabinet, corpus);
}

// File offset of a folder's last data block header.
size_t last_block_at(const Corpus& corpus, uint32_t folder) {
  const quantum_test::CabFolder& f = corpus.image.folders.at(folder);
  size_t at = f.first_block;
  // Stops at the last header instead of stepping past it. Comparing i + 1 also keeps a folder of 0
  // blocks from wrapping round; it yields first_block.
  for (uint32_t i = 0; i + 1 < f.blocks; ++i) {
    at += 8 + corpus.image.data_reserve + quantum_test::le16(corpus.bytes, at + 4);
  }
  return at;
}

TEST(QuantumCorpus, LastShorterBlockKeepsTheHeadOfAWholeFrame) {
  Corpus corpus;
  if (!load_flush(&corpus)) GTEST_SKIP() << "corpus cabinet " << flush_cabinet << " not found";
  const size_t last = last_block_at(corpus, 0);
  ASSERT_EQ(quantum_test::le16(corpus.bytes, last + 6), 32639u);
  struct Case {
    uint32_t last_frame;  // the last block's cbUncomp
    uint8_t length_bit;   // set in the block's fourth byte: its last match 16 bytes longer
    int result;
  };
  // The last match ends at 32634 + 134 = 32768, exactly the frame's end. With 16 bytes more it
  // would end at 32784, which must be refused however few bytes the block keeps, so the codec has
  // to decode the whole frame even for a size of 1.
  const Case cases[] = {
      {32639, 0, codec_ok},           // as the cabinet has it
      {32768, 0, codec_ok},           // the whole frame
      {32634, 0, codec_ok},           // ends between two matches
      {1, 0, codec_ok},               // inside the first match
      {32639, 0x04, codec_bad_data},  // the last match reaches past the 32 KiB frame
      {32768, 0x04, codec_bad_data},
      {1, 0x04, codec_bad_data},      // ... also where the block keeps only a byte of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last_frame << " bit " << int(c.length_bit));
    Corpus variant = corpus;
    // The size is little-endian: 32768 is stored as 0x00, 0x80. The header's checksum can stay as
    // it is, because decode_folder does not look at it.
    variant.bytes[last + 6] = static_cast<uint8_t>(c.last_frame);
    variant.bytes[last + 7] = static_cast<uint8_t>(c.last_frame >> 8);
    variant.bytes[last + 8 + corpus.image.data_reserve + 3] |= c.length_bit;
    quantum_test::SpillRig rig;
    std::vector<uint8_t> out;
    EXPECT_EQ(quantum_test::decode_folder(variant.bytes, variant.image, 0, quantum_codec, &rig.callbacks, &out),
              c.result);
    // The 15 earlier blocks give 491,520 bytes in every case. A refused last block adds nothing;
    // an accepted one adds just the size in its header, for example 491,520 + 32,639 = 524,159.
    EXPECT_EQ(out.size(), 15u * 32768 + (c.result == codec_ok ? c.last_frame : 0));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(rig.live_blocks, 0);
  }
}

TEST(QuantumCorpus, HandMadeCabinetDecodesAcrossFrames) {
  Corpus corpus;
  if (!load(fixture_path(), &corpus)) GTEST_SKIP() << "fixture " << fixture_path() << " not found";
  quantum_test::SpillRig rig;
  std::vector<uint8_t> out;
  ASSERT_EQ(corpus.image.folders.at(0).blocks, 3u);
  ASSERT_EQ(quantum_test::decode_folder(corpus.bytes, corpus.image, 0, quantum_codec,
                                        &rig.callbacks, &out),
            codec_ok);
  // The fixture holds this exact text, so a change to word_text's vocabulary, constants or order
  // of draws breaks the comparison. 72000 bytes exceed two full frames (65536), hence the three
  // blocks.
  EXPECT_TRUE(out == quantum_test::word_text(72000, 7));
}

// ---- the codec interface and its error codes

TEST(QuantumDecoder, WindowBitsMustLieInTenToTwentyOne) {
  // The high byte of the type word carries the window bits: 0x0902 is 9 and 0x1602 is 22, just
  // outside the range, while 0x0A02 is 10 and 0x1512 is 21, its two ends. The last two cases also
  // set bits 4-7, which must not matter.
  struct Case {
    uint16_t type_word;
    int result;
  };
  const Case cases[] = {{0x0902, codec_bad_parameter}, {0x1602, codec_bad_parameter},
                        {0x0002, codec_bad_parameter}, {0x1F02, codec_bad_parameter},
                        {0x0A02, codec_ok},            {0x1512, codec_ok},
                        {0x1222, codec_ok}};
  quantum_test::SpillRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type_word);
    uint32_t input_size = 0;
    EXPECT_EQ(quantum_codec.query(c.type_word, &input_size), c.result);
    if (c.result == codec_ok) {
      EXPECT_EQ(input_size, 32768u + 10240u);
    }
    // Starts as a non-null dummy, so finding null after a refusal proves that create wrote it.
    void* instance = reinterpret_cast<void*>(1);
    EXPECT_EQ(quantum_codec.create(c.type_word, &rig.callbacks, &instance), c.result);
    if (c.result == codec_ok) {
      EXPECT_EQ(quantum_codec.release(instance), codec_ok);
    } else {
      EXPECT_EQ(instance, nullptr);
    }
  }
  EXPECT_EQ(rig.live_blocks, 0);
}

TEST(QuantumDecoder, FrameLargerThan32768IsRefused) {
  LOAD_VENDOR_BLOCK(block);
  quantum_test::SpillRig rig;
  void* instance = new_instance(block.type_word, &rig.callbacks);
  // Larger than the 32769 bytes asked for, so a codec that wrongly accepts the frame fails the
  // test without overrunning the buffer.
  std::vector<uint8_t> out(40000);
  uint32_t produced = 1;
  EXPECT_EQ(quantum_codec.decode(instance, block.data.data(), static_cast<uint32_t>(block.data.size()),
                                 out.data(), 32769, &produced),
            codec_frame_too_large);
  EXPECT_EQ(produced, 0u);
  quantum_codec.release(instance);
}

TEST(QuantumDecoder, InputThatRunsOutIsBadData) {
  LOAD_VENDOR_BLOCK(block);
  // The lengths below are tied to this very block, so another version of the file must fail here
  // first.
  ASSERT_EQ(block.data.size(), 48u);
  quantum_test::SpillRig rig;
  // The last two bytes are zeros inside the coder's 16-bit look-ahead; all
  // shorter inputs leave the frame unfinished.
  struct Case {
    uint32_t length;
    int result;
  };
  for (const Case c : {Case{0, codec_bad_data}, Case{1, codec_bad_data}, Case{8, codec_bad_data},
                       Case{24, codec_bad_data}, Case{45, codec_bad_data}, Case{46, codec_ok}}) {
    SCOPED_TRACE(c.length);
    // Each case needs a new instance, since decoding adapts the models and would influence the
    // next case.
    void* instance = new_instance(block.type_word, &rig.callbacks);
    uint8_t out[64];
    uint32_t produced = 0;
    EXPECT_EQ(quantum_codec.decode(instance, block.data.data(), c.length, out, block.size, &produced),
              c.result);
    if (c.result == codec_ok) {
      EXPECT_EQ(std::string(out, out + produced), vendor_text);
    }
    quantum_codec.release(instance);
  }
}

TEST(QuantumDecoder, MatchReachingBeyondTheFrameIsBadData) {
  LOAD_VENDOR_BLOCK(block);
  quantum_test::SpillRig rig;
  // The block's only match copies 3 bytes to offsets 21-23. A frame that
  // ends inside it would have to be coded on to 32 KiB, and this one is not.
  struct Case {
    uint32_t frame;
    int result;
  };
  // The match repeats the " th" of offsets 15-17 at 21-23. A frame of 21 stops just before it and
  // 24 just after it, so both decode; 22 and 23 cut it and are refused.
  for (const Case c : {Case{21, codec_ok}, Case{22, codec_bad_data}, Case{23, codec_bad_data},
                       Case{24, codec_ok}, Case{block.size, codec_ok}}) {
    SCOPED_TRACE(c.frame);
    void* instance = new_instance(block.type_word, &rig.callbacks);
    uint8_t out[64];
    uint32_t produced = 0;
    EXPECT_EQ(quantum_codec.decode(instance, block.data.data(), static_cast<uint32_t>(block.data.size()),
                                   out, c.frame, &produced),
              c.result);
    if (c.result == codec_ok) {
      EXPECT_EQ(produced, c.frame);
      EXPECT_EQ(std::string(out, out + produced), std::string(vendor_text, c.frame));
    }
    quantum_codec.release(instance);
  }
}

TEST(QuantumDecoder, CallsOnAForeignInstanceAreRefused) {
  alignas(8) uint8_t zeroed[64] = {};
  // Non-zero, but with a tag other than QDIC, so the codec has to compare the tag itself and not
  // merely find something there.
  alignas(8) uint8_t lzx[64] = {'L', 'D', 'I', 'C'};
  uint8_t out[16];
  uint32_t produced = 5;
  for (void* instance : {static_cast<void*>(zeroed), static_cast<void*>(lzx), static_cast<void*>(nullptr)}) {
    EXPECT_EQ(quantum_codec.decode(instance, zeroed, 4, out, 4, &produced), codec_bad_instance);
    EXPECT_EQ(quantum_codec.reset(instance), codec_bad_instance);
    EXPECT_EQ(quantum_codec.release(instance), codec_bad_instance);
  }
  EXPECT_EQ(produced, 0u);
}

// The free callback sees the instance after release has cleared its tag.
int tags_seen_at_free = 0;
void free_checking_tag(void* context, void* block) {
  // The tag must be read before the block is passed on, as the memory is gone afterwards. Every
  // freed block is checked, not just the instance.
  if (block != nullptr && std::memcmp(block, "QDIC", 4) == 0) ++tags_seen_at_free;
  quantum_test::rig_free(context, block);
}

TEST(QuantumDecoder, ReleaseClearsTheTag) {
  quantum_test::SpillRig rig;
  // Only the free callback is swapped, in a copy. The context still points to the rig, so its
  // block count stays right.
  CabinetCallbacks callbacks = rig.callbacks;
  callbacks.free = free_checking_tag;
  tags_seen_at_free = 0;
  void* instance = new_instance(0x1002, &callbacks);
  ASSERT_NE(instance, nullptr);
  // Without seeing the tag on the live instance, a count of zero at free would prove nothing.
  EXPECT_EQ(std::memcmp(instance, "QDIC", 4), 0);
  EXPECT_EQ(quantum_codec.release(instance), codec_ok);
  EXPECT_EQ(tags_seen_at_free, 0);
  EXPECT_EQ(rig.live_blocks, 0);
}

TEST(QuantumDecoder, ModelsCarryOverUntilReset) {
  LOAD_VENDOR_BLOCK(block);
  quantum_test::SpillRig rig;
  void* instance = new_instance(block.type_word, &rig.callbacks);
  uint8_t out[64];
  uint32_t produced = 0;
  const uint32_t length = static_cast<uint32_t>(block.data.size());
  ASSERT_EQ(quantum_codec.decode(instance, block.data.data(), length, out, block.size, &produced), codec_ok);
  // Read again on the adapted models, the same block is no longer the text.
  const int again = quantum_codec.decode(instance, block.data.data(), length, out, block.size, &produced);
  // Both outcomes are allowed, because adapted models may turn the same bits into an error or into
  // other text.
  EXPECT_TRUE(again != codec_ok || std::string(out, out + produced) != vendor_text);
  ASSERT_EQ(quantum_codec.reset(instance), codec_ok);
  ASSERT_EQ(quantum_codec.decode(instance, block.data.data(), length, out, block.size, &produced), codec_ok);
  EXPECT_EQ(std::string(out, out + produced), vendor_text);
  quantum_codec.release(instance);
}

// ---- the window in a spill file

class QuantumSpill : public testing::Test {
 protected:
  void SetUp() override {
    if (!load(fixture_path(), &corpus_)) GTEST_SKIP() << "fixture " << fixture_path() << " not found";
    ASSERT_EQ(quantum_test::decode_folder(corpus_.bytes, corpus_.image, 0, quantum_codec,
                                          &rig.callbacks, &in_memory_),
              codec_ok);
    // Shows that the reference output came from a window held in memory, so the later comparison
    // is between two different paths.
    ASSERT_EQ(rig.opens, 0);
    // Clears the counters of the reference run, so the tests count only their own opens, reads and
    // writes. It also lifts all limits, so the limits have to be set after it.
    rig.reset();
    // A 16 KiB window: refuse it whole, and hold only 3 of its 4 pages.
    rig.refuse_from = 1u << 14;
    // The rig counts this down on each 4096-byte allocation and does not raise it on free, so it
    // covers one create only and must be set again before another.
    rig.pages_allowed = 3;
  }

  int spilled_run(std::vector<uint8_t>* out) {
    return quantum_test::decode_folder(corpus_.bytes, corpus_.image, 0, quantum_codec,
                                       &rig.callbacks, out);
  }

  quantum_test::SpillRig rig;
  Corpus corpus_;
  std::vector<uint8_t> in_memory_;
};

TEST_F(QuantumSpill, PagedWindowGivesTheSameOutput) {
  std::vector<uint8_t> out;
  ASSERT_EQ(spilled_run(&out), codec_ok);
  EXPECT_TRUE(out == in_memory_);
  EXPECT_EQ(rig.opens, 1);
  EXPECT_EQ(rig.opened_name, "*");
  // The rig reads this size from the four bytes behind the name's terminating zero.
  EXPECT_EQ(rig.opened_size, 1u << 14);
  EXPECT_EQ(rig.opened_flags, cabinet_open_spill_flags);
  EXPECT_EQ(rig.opened_mode, cabinet_permission_read_write);
  // Writes and reads together prove that pages really left memory and came back; 72000 bytes pass
  // through a window of four pages with three held.
  EXPECT_GT(rig.writes, 0);
  EXPECT_GT(rig.reads, 0);
  EXPECT_EQ(rig.file.size() % 4096, 0u);
  EXPECT_EQ(rig.closes, 1);
  EXPECT_EQ(rig.live_blocks, 0);
}

TEST_F(QuantumSpill, FewerThanThreePagesOrNoFileIsOutOfMemory) {
  void* instance = reinterpret_cast<void*>(1);
  rig.pages_allowed = 2;
  EXPECT_EQ(quantum_codec.create(0x0E02, &rig.callbacks, &instance), codec_out_of_memory);
  EXPECT_EQ(instance, nullptr);
  // Leaves open whether the codec opens the file before or after it runs out of pages, but any
  // file it opened must be closed.
  EXPECT_EQ(rig.opens, rig.closes);

  rig.pages_allowed = 3;
  // The rig counts a refused open in opens with no close to match, so from here on only the memory
  // blocks are compared.
  rig.refuse_open = 1;
  EXPECT_EQ(quantum_codec.create(0x0E02, &rig.callbacks, &instance), codec_out_of_memory);
  EXPECT_EQ(instance, nullptr);
  EXPECT_EQ(rig.live_blocks, 0);
}

TEST_F(QuantumSpill, FailingPageReadIsBadData) {
  // Only reads fail. Create and page writes still work, so the error first appears in the middle
  // of decoding, when a page is fetched back, and release must still close the file and free its
  // memory.
  rig.fail_reads = 1;
  std::vector<uint8_t> out;
  EXPECT_EQ(spilled_run(&out), codec_bad_data);
  EXPECT_EQ(rig.closes, 1);
  EXPECT_EQ(rig.live_blocks, 0);
}

}  // namespace
