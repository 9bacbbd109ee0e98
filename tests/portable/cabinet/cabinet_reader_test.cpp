// The cabinet reader over in-memory stored cabinets: the container, file
// entries, folders, data blocks, sets and every failure path.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "cabinet/byte_order.h"
#include "cabinet/cabinet_reader.h"
#include "copy_run.h"
#include "memory_files.h"
#include "test_cabinet.h"

namespace {

class ReaderTest : public ::testing::Test {
 protected:
  // Every test starts with emptied memory and a new reader. The error record is bound to the
  // reader when it is made, so a test that runs several copies on this reader clears `error`
  // itself where it needs a fresh one.
  void SetUp() override {
    memory.reset();
    reader = make_reader(&memory, &error);
    ASSERT_NE(reader, nullptr);
  }
  void TearDown() override {
    // googletest runs TearDown even when the ASSERT in SetUp failed, so the reader can be null
    // here. It has to be destroyed before the counts below, because its own state is among the
    // allocations counted.
    if (reader != nullptr) {
      EXPECT_EQ(cabinet::destroy(reader), 1);
    }
    EXPECT_EQ(memory.live_allocations(), 0) << "reader leaked memory";
    EXPECT_EQ(memory.open_handles(), 0) << "a handle was left open";
  }
  std::vector<std::string> names_of(const CopyRun& run) {
    std::vector<std::string> names;
    for (const ExtractedFile& f : run.files) names.push_back(f.name);
    return names;
  }
  MemoryFiles memory;
  CabinetReader* reader = nullptr;
  CabinetError error{};
};

std::vector<TestFile> two_files() {
  // Laid end to end the two files make 200 bytes: one.txt is 0-149 and two.txt 150-199. In blocks
  // of 64 that gives 64 + 64 + 64 + 8, with the border between the files inside block 2.
  return {{"one.txt", test_bytes(150, 1)}, {"two.txt", test_bytes(50, 2)}};
}

// ---- checksum and names -------------------------------------------------

TEST(CabinetChecksum, WordsAreLittleEndianAndTheTailFillsFromTheTop) {
  // For length 7 the first four bytes form the word 0x04030201 and the tail 5, 6, 7 forms
  // 0x050607, so the first tail byte ends up highest. Words and seed are joined by XOR: seed
  // 0xFFFFFFFF with the first word gives 0xFBFCFDFE.
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
  struct Case { uint32_t length, seed, expected; };
  const Case cases[] = {
      {0, 0, 0},
      {0, 0xABCD, 0xABCD},
      {4, 0, 0x04030201},
      {5, 0, 0x04030201 ^ 0x05},
      {6, 0, 0x04030201 ^ 0x0506},
      {7, 0, 0x04030201 ^ 0x050607},
      {3, 0, 0x010203},
      {4, 0xFFFFFFFF, 0xFBFCFDFE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cabinet::cabinet_checksum(bytes, c.length, c.seed), c.expected) << "length " << c.length;
  }
}

TEST(CabinetErrorName, EveryCodeHasItsName) {
  const char* names[] = {"no_error",        "cabinet_not_found", "not_a_cabinet",
                         "unknown_version", "corrupt_cabinet",   "alloc_failed",
                         "bad_compression_type", "decoder_failed", "target_file",
                         "reserve_mismatch", "wrong_cabinet",    "user_abort"};
  // The table is indexed by code, so it also pins the numbers 0 to 11 of the codes. A value past
  // either end gets a name too, not a null pointer.
  for (int32_t code = 0; code < 12; ++code) EXPECT_STREQ(cabinet_error_name(code), names[code]);
  EXPECT_STREQ(cabinet_error_name(12), "unknown_error");
  EXPECT_STREQ(cabinet_error_name(-1), "unknown_error");
}

// ---- create and is_cabinet ---------------------------------------------

TEST(CabinetCreate, NoMemoryGivesNullAndAllocFailed) {
  MemoryFiles memory;
  // The very first allocation fails. This cannot use the fixture, whose SetUp demands a reader.
  // The error record belongs to the caller, so it can tell the reason even though no reader
  // exists.
  memory.fail_allocations_after(0);
  CabinetError error{};
  EXPECT_EQ(make_reader(&memory, &error), nullptr);
  EXPECT_EQ(error.code, alloc_failed);
  EXPECT_EQ(error.set, 1);
}

TEST_F(ReaderTest, IsCabinetReadsTheHeaderAtTheHandlesPosition) {
  TestCabinet cab = stored_cabinet(two_files());
  cab.set_id = 0xBEEF;
  cab.index = 3;
  cab.has_next = true;
  cab.next_cabinet = "n.cab";
  cab.reserve_flag = true;
  std::vector<uint8_t> bytes = serialize(cab);
  // Seven filler bytes stand before the cabinet, so a header read from the start of the file
  // instead of the handle's position would find no signature. The size reported below is that of
  // the cabinet without the filler.
  std::vector<uint8_t> padded(7 + bytes.size(), 0x55);
  std::memcpy(padded.data() + 7, bytes.data(), bytes.size());
  memory.put("c.cab", padded);
  CabinetCallbacks cb = memory.callbacks();
  int h = cb.open(cb.context, "c.cab", cabinet_open_read_flags, cabinet_permission_read_write);
  ASSERT_EQ(cb.seek(cb.context, h, 7, 0), 7);
  CabinetSummary summary{};
  EXPECT_EQ(cabinet::is_cabinet(reader, h, &summary), 1);
  cb.close(cb.context, h);
  EXPECT_EQ(summary.cabinet_size, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(summary.folder_count, 1);
  EXPECT_EQ(summary.file_count, 2);
  EXPECT_EQ(summary.set_id, 0xBEEF);
  EXPECT_EQ(summary.cabinet_index, 3);
  EXPECT_EQ(summary.has_reserve, 1);
  EXPECT_EQ(summary.has_previous, 0);
  EXPECT_EQ(summary.has_next, 2);  // the raw flag bit
  EXPECT_EQ(error.set, 0);
}

TEST_F(ReaderTest, IsCabinetRejects) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    // A file that simply is no cabinet gives 0 with no error set: a wrong signature, or 35 bytes
    // where the fixed header needs 36. Only a cabinet of another version is an error, and its
    // detail carries the version found.
    int32_t code;
    int32_t detail;
  };
  const Case cases[] = {
      {"other signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, no_error, 0},
      {"35 bytes", [](std::vector<uint8_t>& b) { b.resize(35); }, no_error, 0},
      {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, no_error, 0},
      {"version 0x0102", [](std::vector<uint8_t>& b) { b[24] = 2; }, unknown_version, 0x0102},
      {"version 0x0203", [](std::vector<uint8_t>& b) { b[25] = 2; }, unknown_version, 0x0203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share the fixture's reader, so the record is cleared to keep an error of one case
    // out of the next.
    error = CabinetError{};
    std::vector<uint8_t> bytes = serialize(stored_cabinet(two_files()));
    c.damage(bytes);
    memory.put("c.cab", bytes);
    CabinetCallbacks cb = memory.callbacks();
    int h = cb.open(cb.context, "c.cab", cabinet_open_read_flags, cabinet_permission_read_write);
    CabinetSummary summary{};
    EXPECT_EQ(cabinet::is_cabinet(reader, h, &summary), 0);
    cb.close(cb.context, h);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.detail, c.detail);
    EXPECT_EQ(error.set, c.code == no_error ? 0 : 1);
  }
}

// ---- extraction ----------------------------------------------------------

TEST_F(ReaderTest, ExtractsEveryFileAcrossBlocksWithItsEntryFields) {
  // With blocks of 1000 bytes, a.bin and b.bin fill the first block exactly (1 + 999), c.bin fills
  // the second, and d.bin needs two more and 501 bytes of a fifth. This covers files that share a
  // block, match one and span several, after an empty one at the front.
  std::vector<TestFile> files = {
      {"empty.txt", {}},
      {"a.bin", test_bytes(1, 3)},
      {"b.bin", test_bytes(999, 4)},
      {"c.bin", test_bytes(1000, 5)},
      {"sub\\d.bin", test_bytes(2501, 6), 0x61},  // run after extraction + read-only + archive
  };
  TestCabinet cab = stored_cabinet(files, 1000);
  cab.entries[1].date = 0x1234;
  cab.entries[1].time = 0x5678;
  memory.put("cabs\\single.cab", serialize(cab));
  CopyRun run;
  // Name and directory are passed apart and joined as they are, which is why the directory brings
  // its own trailing backslash.
  EXPECT_EQ(run_copy(reader, &memory, "single.cab", "cabs\\", &run), 1);
  EXPECT_EQ(error.set, 0);
  EXPECT_EQ(joined(run.events),
            "opened 0|begin empty.txt|end empty.txt|begin a.bin|end a.bin|begin b.bin|end b.bin|"
            "begin c.bin|end c.bin|begin sub\\d.bin|end sub\\d.bin");
  ASSERT_EQ(run.files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(run.files[i].data, files[i].data) << files[i].name;
  }
  EXPECT_EQ(run.files[1].date, 0x1234);
  EXPECT_EQ(run.files[1].time, 0x5678);
  EXPECT_EQ(run.files[1].attributes, 0x20);
  EXPECT_EQ(run.files[1].run_after, 0);
  // The entry held 0x61. The run-after-extraction bit 0x40 is taken out of the attributes and
  // reported on its own, leaving 0x21.
  EXPECT_EQ(run.files[4].attributes, 0x21);
  EXPECT_EQ(run.files[4].run_after, 1);
  // One copy opens the cabinet file twice, even though there is only one cabinet.
  EXPECT_EQ(memory.opens_of("cabs\\single.cab"), 2);
}

TEST_F(ReaderTest, EmptyFileIsAnnouncedWithoutTouchingAnyFolder) {
  TestCabinet cab;
  // The cabinet has no folders, so looking up this entry's folder would end as corrupt_cabinet. An
  // empty file therefore has to be finished before any folder lookup.
  cab.entries.push_back(TestEntry{"nothing.txt", 0, 0, 0});
  memory.put("c.cab", serialize(cab));  // no folder at all
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1);
  EXPECT_EQ(joined(run.events), "opened 0|begin nothing.txt|end nothing.txt");
  EXPECT_EQ(memory.bytes_written(), 0u);
}

TEST_F(ReaderTest, SkippingEveryFileSucceedsWithoutWriting) {
  memory.put("c.cab", serialize(stored_cabinet(two_files(), 64)));
  CopyRun run;
  run.skip_all = true;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1);
  // A skipped file has a begin event but no end event.
  EXPECT_EQ(joined(run.events), "opened 0|begin one.txt|begin two.txt");
  EXPECT_EQ(memory.bytes_written(), 0u);
}

TEST_F(ReaderTest, AFileBehindTheCurrentPositionDecodesTheFolderAgain) {
  TestCabinet cab = stored_cabinet(two_files(), 64);
  // Reaching two.txt takes the reader to byte 200, the end of the folder. one.txt starts at 0,
  // behind that position, and stored data is only read forwards, so the folder has to start over.
  std::swap(cab.entries[0], cab.entries[1]);  // two.txt (offset 150) comes first
  memory.put("c.cab", serialize(cab));
  static int folder_reads;
  // The counter is static so that the lambda can use it without a capture, and it is cleared here
  // because a static keeps its value when the test is repeated in one process.
  folder_reads = 0;
  CopyRun run;
  run.hook = [](int kind, const CabinetDataHookInfo*) {
    if (kind == 1) ++folder_reads;
    return 0;
  };
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1);
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[0].data, two_files()[1].data);
  EXPECT_EQ(run.files[1].data, two_files()[0].data);
  // Hook kind 1 comes once per start of a folder: once for two.txt and once more for going back to
  // one.txt.
  EXPECT_EQ(folder_reads, 2);
}

// Files listed in the opposite order of their data make the reader decode
// the folder again for each of them: real cabinets may do that, and they
// still extract. A cabinet whose many tiny entries jump between the two ends
// of a large folder would make it decode the whole folder at every entry; it
// ends as damaged once the work far exceeds what its entries hold.
TEST_F(ReaderTest, DecodingAgainIsBoundedByTheEntriesSizes) {
  std::vector<TestFile> files;
  for (int i = 0; i < 8; ++i) files.push_back({"f" + std::to_string(i), test_bytes(256 * 1024, i)});
  TestCabinet reversed = stored_cabinet(files);
  // The last file now comes first, and each later entry lies behind the position reached. Eight
  // files of 256 KiB hold 2 MiB, but decoding from the start for each takes (8 + 7 + ... + 1) x
  // 256 KiB = 9 MiB. The bound on repeated work has to leave room for this.
  std::reverse(reversed.entries.begin(), reversed.entries.end());
  memory.put("reversed.cab", serialize(reversed));
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "reversed.cab", "", &run), 1);
  ASSERT_EQ(run.files.size(), 8u);
  EXPECT_EQ(run.files[0].data, files[7].data);

  // 4 MiB of data, and 4000 one-byte entries alternating between its last
  // byte and its first: without a bound about 8 GiB of decoding.
  TestCabinet hostile = stored_cabinet({{"big", test_bytes(4u << 20, 9)}});
  uint32_t last = (4u << 20) - 1;
  // Only the entries are dropped; the folder with its 4 MiB of data stays and is shared by the
  // entries added below.
  hostile.entries.clear();
  for (int i = 0; i < 4000; ++i) {
    TestEntry entry;
    entry.name = "e" + std::to_string(i);
    entry.size = 1;
    // Even entries need the folder decoded to its last byte, 4194303, and odd ones send the reader
    // back to byte 0. So each pair costs a full pass for two bytes of output.
    entry.offset = i % 2 == 0 ? last : 0;
    hostile.entries.push_back(entry);
  }
  memory.put("hostile.cab", serialize(hostile));
  CopyRun hostile_run;
  EXPECT_EQ(run_copy(reader, &memory, "hostile.cab", "", &hostile_run), 0);
  EXPECT_EQ(error.code, corrupt_cabinet);
  // Some entries may come out before the bound is reached. The test asks only that the copy stops
  // short of all 4000, not where.
  EXPECT_LT(hostile_run.files.size(), 4000u);
}

TEST_F(ReaderTest, OneReaderCopiesTheSameCabinetTwice) {
  memory.put("c.cab", serialize(stored_cabinet(two_files(), 64)));
  // The second round fails if the first leaves a position, an open folder or a cached block behind
  // in the reader.
  for (int i = 0; i < 2; ++i) {
    CopyRun run;
    EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 1);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[1].data, two_files()[1].data);
  }
}

// ---- damaged cabinets ------------------------------------------------------

struct DamageCase {
  const char* what;
  // Edits the description before it is serialized, for values that are wrong but still laid out as
  // a cabinet.
  std::function<void(TestCabinet&)> change;
  // Edits the finished bytes, for cuts and for single header bytes.
  std::function<void(std::vector<uint8_t>&)> damage;
  int32_t code;  // no_error: copy succeeds
  std::vector<std::string> files_before;  // files extracted whole before the failure
};

// Calling an empty std::function throws, so a case that needs only one of the two steps names one
// of these for the other.
void no_change(TestCabinet&) {}
void no_damage(std::vector<uint8_t>&) {}

TEST_F(ReaderTest, DamagedCabinetsEndWithTheirError) {
  const DamageCase cases[] = {
      {"checksum 0 is not checked", [](TestCabinet& c) { c.checksum = Checksum::zero; }, no_damage,
       no_error, {"one.txt", "two.txt"}},
      {"name of 255 characters", [](TestCabinet& c) { c.entries[1].name = std::string(255, 'n'); },
       no_damage, no_error, {"one.txt", std::string(255, 'n')}},
      {"wrong checksum", [](TestCabinet& c) { c.checksum = Checksum::wrong; }, no_damage,
       corrupt_cabinet, {}},
      {"name without NUL in 256 bytes",
       [](TestCabinet& c) {
         // The limit is 256 bytes with the NUL included. The 255 characters of the earlier case
         // just fit, while here no NUL turns up within the limit.
         c.entries[1].name = std::string(300, 'n');
         c.entries[1].terminated = false;
       },
       no_damage, corrupt_cabinet, {"one.txt"}},
      {"previous cabinet name without NUL in 256 bytes",
       [](TestCabinet& c) {
         // One character more than fits: 256 letters push the NUL to byte 257, so the field is
         // terminated but still too long.
         c.has_previous = true;
         c.previous_cabinet = std::string(256, 'p');
       },
       no_damage, corrupt_cabinet, {}},
      {"next disk name cut off by the end of the file",
       [](TestCabinet& c) {
         // The cut at 36 + 6 + 2 keeps the fixed header, "n.cab" with its NUL, and only "di" of
         // the disk name.
         c.has_next = true;
         c.next_cabinet = "n.cab";
         c.next_disk = "disk";
       },
       [](std::vector<uint8_t>& b) { b.resize(36 + 6 + 2); }, corrupt_cabinet, {}},
      {"stored block with cbData != cbUncomp",
       [](TestCabinet& c) { c.folders[0].blocks[1].uncompressed = 63; }, no_damage, decoder_failed, {}},
      {"stored block claiming 40000 bytes",
       [](TestCabinet& c) { c.folders[0].blocks[0].uncompressed = 40000; }, no_damage, decoder_failed, {}},
      {"block larger than the input buffer",
       [](TestCabinet& c) {
         // One byte more than 32 KiB. Both sizes agree, so the comparison of stored sizes that
         // gives decoder_failed in the cases before is not what stops this block.
         c.folders[0].blocks[0].data = test_bytes(32769, 9);
         c.folders[0].blocks[0].uncompressed = 32769;
       },
       no_damage, corrupt_cabinet, {}},
      {"compression type 4", [](TestCabinet& c) { c.folders[0].type = 4; }, no_damage,
       bad_compression_type, {}},
      {"compression type 15", [](TestCabinet& c) { c.folders[0].type = 15; }, no_damage,
       bad_compression_type, {}},
      {"Quantum window bits 9", [](TestCabinet& c) { c.folders[0].type = 0x0902; }, no_damage,
       decoder_failed, {}},
      {"Quantum window bits 22", [](TestCabinet& c) { c.folders[0].type = 0x1602; }, no_damage,
       decoder_failed, {}},
      {"LZX window bits 14", [](TestCabinet& c) { c.folders[0].type = 0x0E03; }, no_damage,
       decoder_failed, {}},
      {"LZX window bits 22", [](TestCabinet& c) { c.folders[0].type = 0x1603; }, no_damage,
       decoder_failed, {}},
      {"folder index beyond the folders", [](TestCabinet& c) { c.entries[1].folder = 1; }, no_damage,
       corrupt_cabinet, {"one.txt"}},
      {"continued-to-next entry in a cabinet without folders",
       [](TestCabinet& c) {
         // 0xFFFE stands for the last folder of the cabinet. With a folder count of zero there is
         // no last folder, so the marker must not be turned into an index without looking at the
         // count.
         c.folder_count = 0;
         c.entries[0].folder = 0xFFFE;
       },
       no_damage, corrupt_cabinet, {}},
      {"split block in a cabinet without a next one",
       [](TestCabinet& c) { c.folders[0].blocks[0].uncompressed = 0; }, no_damage, corrupt_cabinet, {}},
      {"folder with fewer blocks than its files need",
       [](TestCabinet& c) { c.folders[0].block_count = 2; }, no_damage, corrupt_cabinet, {}},
      {"file running past its folder", [](TestCabinet& c) { c.entries[1].size = 100000; }, no_damage,
       corrupt_cabinet, {"one.txt"}},
      {"file entries beyond the end", [](TestCabinet& c) { c.files_offset = 100000; }, no_damage,
       corrupt_cabinet, {}},
      {"data cut short", no_change, [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); },
       corrupt_cabinet, {"one.txt"}},
      {"file entries cut short", no_change, [](std::vector<uint8_t>& b) { b.resize(36 + 8 + 20); },
       corrupt_cabinet, {}},
      {"version 0x0102", [](TestCabinet& c) { c.version = 0x0102; }, no_damage, unknown_version, {}},
      {"other signature", no_change, [](std::vector<uint8_t>& b) { b[3] = 'G'; }, not_a_cabinet, {}},
      {"header cut short", no_change, [](std::vector<uint8_t>& b) { b.resize(20); }, not_a_cabinet, {}},
      {"reserve sizes cut short", [](TestCabinet& c) { c.reserve_flag = true; },
       [](std::vector<uint8_t>& b) { b.resize(38); }, not_a_cabinet, {}},
      {"per-cabinet reserve area cut short",
       [](TestCabinet& c) {
         // The header promises 100 reserve bytes and the cut at 36 + 4 + 50 leaves half of them. A
         // header that ends early counts as not_a_cabinet, unlike damage found after it.
         c.reserve_flag = true;
         c.cabinet_reserve = 100;
       },
       [](std::vector<uint8_t>& b) { b.resize(36 + 4 + 50); }, not_a_cabinet, {}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestCabinet cab = stored_cabinet(two_files(), 64);
    c.change(cab);
    std::vector<uint8_t> bytes = serialize(cab);
    c.damage(bytes);
    memory.put("c.cab", bytes);
    // Each case has its own reader and error record, so one failure cannot colour the next. The
    // reader is destroyed inside the loop, or the fixture would count it as leaked.
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    CopyRun run;
    EXPECT_EQ(run_copy(r, &memory, "c.cab", "", &run), c.code == no_error ? 1 : 0);
    EXPECT_EQ(own.code, c.code) << cabinet_error_name(own.code);
    EXPECT_EQ(own.set, c.code == no_error ? 0 : 1);
    // The detail is filled only for a version error, and the one such case in the table uses
    // 0x0102.
    EXPECT_EQ(own.detail, c.code == unknown_version ? 0x0102 : 0);
    EXPECT_EQ(names_of(run), c.files_before);
    // Checked before the reader is destroyed: a failed copy has to close its handles itself, not
    // leave them to `destroy`.
    EXPECT_EQ(memory.open_handles(), 0);
    cabinet::destroy(r);
  }
}

// The error record says where: the offset of the structure being read, the
// folder and the file entry. Two files in blocks of 64 bytes: one.txt in
// blocks 0-2, two.txt in blocks 2-3.
TEST_F(ReaderTest, ErrorsSayWhereTheyWereFound) {
  struct Case {
    const char* what;
    std::function<void(TestCabinet&)> change;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t code;
    const char* place;  // "header", "folder", "entry 0", "entry 1" or "block N"
    // -1 means that no folder, or no entry, was being worked on yet. An entry whose name is broken
    // has an entry number but still no folder.
    int32_t folder;
    int32_t entry;
  };
  const Case cases[] = {
      {"version 0x0102", [](TestCabinet& c) { c.version = 0x0102; }, no_damage, unknown_version, "header", -1, -1},
      {"compression type 4", [](TestCabinet& c) { c.folders[0].type = 4; }, no_damage, bad_compression_type,
       "folder", 0, 0},
      {"wrong checksum", [](TestCabinet& c) { c.checksum = Checksum::wrong; }, no_damage, corrupt_cabinet,
       "block 0", 0, 0},
      {"stored block with cbData != cbUncomp", [](TestCabinet& c) { c.folders[0].blocks[1].uncompressed = 63; },
       no_damage, decoder_failed, "block 1", 0, 0},
      {"data cut short", no_change, [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }, corrupt_cabinet,
       "block 3", 0, 1},
      {"name without NUL in 256 bytes",
       [](TestCabinet& c) {
         c.entries[1].name = std::string(300, 'n');
         c.entries[1].terminated = false;
       },
       no_damage, corrupt_cabinet, "entry 1", -1, 1},
      {"folder index beyond the folders", [](TestCabinet& c) { c.entries[1].folder = 1; }, no_damage,
       corrupt_cabinet, "entry 1", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCabinet cab = stored_cabinet(two_files(), 64);
    c.change(cab);
    std::vector<uint8_t> bytes = serialize(cab);
    const int32_t folder_at = 36;
    // The expected places come from the header while the bytes are still whole, since the damage
    // may cut or change them. Two bytes of each offset are enough because this cabinet is far
    // smaller than 64 KiB.
    const int32_t entries_at = static_cast<int32_t>(bytes[16] | bytes[17] << 8);
    const int32_t data_at = static_cast<int32_t>(bytes[36] | bytes[37] << 8);
    // In the case of cut data, the last block is 8 bytes of header and 8 of data. Taking 10 bytes
    // away leaves 6 bytes of its header, so the error names block 3, and entry 1 as the file under
    // way.
    c.damage(bytes);
    const std::string place = c.place;
    // Stays 0 for the place "header", which is the start of the cabinet.
    int32_t offset = 0;
    if (place == "folder") offset = folder_at;
    if (place == "entry 0") offset = entries_at;
    // An entry is 16 fixed bytes plus its name; "one.txt" with its NUL takes 8. The cases change
    // only the second entry, so this distance holds for all of them.
    if (place == "entry 1") offset = entries_at + 16 + 8;  // behind "one.txt"
    // Blocks without reserve bytes are an 8-byte header and 64 bytes of data, so "block 3" lies 3
    // x 72 = 216 bytes behind the first.
    if (place.rfind("block ", 0) == 0) offset = data_at + std::stoi(place.substr(6)) * (8 + 64);
    memory.put("c.cab", bytes);
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    CopyRun run;
    EXPECT_EQ(run_copy(r, &memory, "c.cab", "", &run), 0);
    EXPECT_EQ(own.code, c.code) << cabinet_error_name(own.code);
    EXPECT_EQ(own.offset, offset);
    EXPECT_EQ(own.folder, c.folder);
    EXPECT_EQ(own.entry, c.entry);
    cabinet::destroy(r);
  }
}

TEST_F(ReaderTest, MissingCabinetAndOverlongPathAreNotFound) {
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "absent.cab", "", &run), 0);
  EXPECT_EQ(error.code, cabinet_not_found);

  memory.put(std::string(200, 'd') + "\\c.cab", serialize(stored_cabinet(two_files())));
  error = CabinetError{};
  // Directory and name together have 201 + 60 = 261 characters, and in the last call the directory
  // alone has 300. The caller sees the same code as for an absent file.
  EXPECT_EQ(run_copy(reader, &memory, std::string(60, 'c'), std::string(200, 'd') + "\\", &run), 0);
  EXPECT_EQ(error.code, cabinet_not_found);
  error = CabinetError{};
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", std::string(300, 'd'), &run), 0);
  EXPECT_EQ(error.code, cabinet_not_found);
}

// ---- reserve areas and the data hook ------------------------------------

struct HookLog {
  std::vector<std::string> lines;
};
// Global because `logging_hook` is a plain function with no object to write to. Tests clear it
// before each run whose lines they compare.
HookLog hook_log;

// Writes one line per call, such as "2:5/208 data 100 split 0 held 0": the kind, the reserve size
// and its first byte, then the block fields. Kind 0 carries the reserve of the cabinet, 1 that of
// the folder and 2 that of a data block.
int logging_hook(int kind, const CabinetDataHookInfo* info) {
  std::string line = std::to_string(kind) + ":" + std::to_string(info->reserve_size);
  // The reserve area is read only when it has a size, since there is no first byte to show
  // otherwise.
  if (info->reserve_size > 0) line += "/" + std::to_string(info->reserve[0]);
  if (kind == 2) {
    line += " data " + std::to_string(info->data_size) + " split " + std::to_string(info->split) +
            " held " + std::to_string(info->held_size);
  }
  hook_log.lines.push_back(line);
  return 0;
}

TEST_F(ReaderTest, ReserveAreasOfEverySizeReachTheDataHook) {
  struct Case { uint16_t cabinet; uint8_t folder, data; };
  const Case cases[] = {{0, 0, 0}, {0, 0, 5}, {0, 3, 0}, {0, 3, 5}, {7, 0, 0}, {7, 0, 5}, {7, 3, 0}, {7, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cabinet) + "/" + std::to_string(c.folder) + "/" + std::to_string(c.data));
    TestCabinet cab = stored_cabinet(two_files(), 100);
    // The flag is set even in the case 0/0/0, so the size fields are present and zero, which
    // differs from a header without them.
    cab.reserve_flag = true;
    cab.cabinet_reserve = c.cabinet;
    cab.folder_reserve = c.folder;
    cab.data_reserve = c.data;
    memory.put("c.cab", serialize(cab));
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    hook_log = {};
    CopyRun run;
    run.hook = logging_hook;
    EXPECT_EQ(run_copy(r, &memory, "c.cab", "", &run), 1) << cabinet_error_name(own.code);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0].data, two_files()[0].data);
    EXPECT_EQ(run.files[1].data, two_files()[1].data);
    // Each kind of area starts with its own byte, so a line with the wrong number shows that the
    // reader mixed up two areas or lost its place.
    std::string cab_area = c.cabinet ? "/192" : "";   // 0xC0
    std::string folder_area = c.folder ? "/240" : "";  // 0xF0
    std::string data_area = c.data ? "/208" : "";      // 0xD0
    std::string d = std::to_string(c.data);
    // 200 bytes in blocks of 100 give one cabinet line, one folder line and two data lines.
    EXPECT_EQ(joined(hook_log.lines), "0:" + std::to_string(c.cabinet) + cab_area + "|1:" +
                                          std::to_string(c.folder) + folder_area + "|2:" + d +
                                          data_area + " data 100 split 0 held 0|2:" + d + data_area +
                                          " data 100 split 0 held 0");
    cabinet::destroy(r);
  }
}

// ---- notifications ---------------------------------------------------------

TEST_F(ReaderTest, AbortFromAnyNotificationOrTheHookIsUserAbort) {
  std::vector<TestFile> files = {{"a", test_bytes(100, 1)}, {"b", test_bytes(300, 2)}, {"c", test_bytes(10, 3)}};
  std::vector<TestCabinet> set = stored_set(files, {"s0.cab", "s1.cab"}, 100, 250, false);
  // Each case aborts from one place, either a notification or a hook kind, and -1 stands for the
  // other. file_continued needs a start at s1.cab, because only there does an entry continue a
  // file that this copy never began.
  struct Case { const char* cabinet; int kind; int hook_kind; };
  const Case cases[] = {
      {"s0.cab", cabinet_opened, -1}, {"s0.cab", file_begin, -1}, {"s0.cab", file_end, -1},
      {"s0.cab", cabinet_needed, -1}, {"s1.cab", file_continued, -1}, {"s0.cab", entries_next, -1},
      {"s0.cab", -1, 0},              {"s0.cab", -1, 1},              {"s0.cab", -1, 2},
  };
  memory.put("s0.cab", serialize(set[0]));
  memory.put("s1.cab", serialize(set[1]));
  // The fixture's reader already holds memory, so the cases are measured against this number and
  // not against zero.
  long baseline = memory.live_allocations();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cabinet) + " kind " + std::to_string(c.kind) + " hook " + std::to_string(c.hook_kind));
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    // Static so that the hook lambda can read it without a capture; it is set again for each case.
    static int hook_kind;
    hook_kind = c.hook_kind;
    CopyRun run;
    int kind = c.kind;
    // Answering -1 aborts, while `no_answer` leaves the notification to the normal handling of
    // `CopyRun`. In the hook cases `kind` is -1, which equals no notification.
    run.answer = [kind](int k, CabinetNotification*) { return k == kind ? -1 : CopyRun::no_answer; };
    run.hook = [](int k, const CabinetDataHookInfo*) { return k == hook_kind ? -1 : 0; };
    EXPECT_EQ(run_copy(r, &memory, c.cabinet, "", &run), 0);
    EXPECT_EQ(own.code, user_abort);
    EXPECT_EQ(memory.open_handles(), 0);
    cabinet::destroy(r);
    EXPECT_EQ(memory.live_allocations(), baseline);
  }
}

TEST_F(ReaderTest, EntriesNextMayMoveTheWalkAndChangeTheCount) {
  TestCabinet cab = stored_cabinet(two_files(), 64);
  std::vector<uint8_t> bytes = serialize(cab);
  memory.put("c.cab", bytes);
  int32_t files_offset = static_cast<int32_t>(read_le32(bytes.data() + 16));
  // The fixed 16 bytes of the first entry and the 8 of its name give the position a callback has
  // to hand back to start at two.txt.
  int32_t second_entry = files_offset + 16 + 8;  // "one.txt" + NUL

  struct Case {
    const char* what;
    std::function<int(int, CabinetNotification*)> answer;
    int result;
    std::string events;
  };
  // The lambdas share this counter by reference and raise it only for entries_next, as the &&
  // stops before it for other kinds. It has to return to 0 for each case, or the tests for the
  // first or second call would no longer match.
  int calls = 0;
  const Case cases[] = {
      {"first call lowers the count to 1",
       [&](int k, CabinetNotification* n) {
         if (k == entries_next && calls++ == 0) n->folder_index = 1;
         return CopyRun::no_answer;
       },
       1, "opened 0|begin one.txt|end one.txt"},
      {"first call jumps to the second entry",
       [&](int k, CabinetNotification* n) {
         if (k == entries_next && calls++ == 0) {
           // In this notification `size` carries the position of the next entry and `folder_index`
           // the number of entries left. The reader takes both back after the call, so changing
           // them moves the walk.
           EXPECT_EQ(n->size, files_offset);
           EXPECT_EQ(n->folder_index, 2);
           n->size = second_entry;
           n->folder_index = 1;
         }
         return CopyRun::no_answer;
       },
       1, "opened 0|begin two.txt|end two.txt"},
      {"the call at the end walks the table again once",
       [&](int k, CabinetNotification* n) {
         // The second call comes when the walk is through, with 0 entries left. Setting a position
         // and a count of 1 there makes the reader go on, so one.txt is extracted once more.
         if (k == entries_next && calls++ == 1) {
           EXPECT_EQ(n->folder_index, 0);
           n->size = files_offset;
           n->folder_index = 1;
         }
         return CopyRun::no_answer;
       },
       1, "opened 0|begin one.txt|end one.txt|begin two.txt|end two.txt|begin one.txt|end one.txt"},
      {"a position that cannot be sought is an abort",
       [&](int k, CabinetNotification* n) {
         // The bad position came from the callback and not from the cabinet, so the result is
         // user_abort and not corrupt_cabinet.
         if (k == entries_next) n->size = -5;
         return CopyRun::no_answer;
       },
       0, "opened 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = 0;
    error = CabinetError{};
    CopyRun run;
    run.answer = c.answer;
    EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), c.result);
    EXPECT_EQ(joined(run.events), c.events);
    if (c.result == 0) {
      EXPECT_EQ(error.code, user_abort);
    }
  }
}

TEST_F(ReaderTest, ShortWriteOrRefusedFileEndIsTargetFile) {
  memory.put("c.cab", serialize(stored_cabinet(two_files(), 64)));
  memory.short_writes(true);
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &run), 0);
  EXPECT_EQ(error.code, target_file);
  EXPECT_EQ(memory.open_handles(), 0) << "the reader closes the target after a short write";
  // Switched back before the second run, which has to fail because of the refused file end and
  // nothing else.
  memory.short_writes(false);

  error = CabinetError{};
  CopyRun refused;
  refused.answer = [this](int k, CabinetNotification* n) {
    if (k != file_end) return CopyRun::no_answer;
    // At file_end the handle is the callback's to close, also when it refuses the file by
    // returning 0. Leaving it open would show in the fixture's count of open handles.
    memory.close(n->handle);
    return 0;
  };
  EXPECT_EQ(run_copy(reader, &memory, "c.cab", "", &refused), 0);
  EXPECT_EQ(error.code, target_file);
  EXPECT_EQ(joined(refused.events), "opened 0|begin one.txt|end one.txt");
}

// Every allocation the reader makes may fail: each ends in alloc_failed,
// nothing leaks, no handle stays open.
TEST_F(ReaderTest, EveryFailingAllocationIsAllocFailed) {
  std::vector<TestFile> files = {{"a", test_bytes(100, 1)}, {"b", test_bytes(300, 2)}, {"c", test_bytes(10, 3)}};
  std::vector<TestCabinet> set = stored_set(files, {"s0.cab", "s1.cab"}, 100, 250, false);
  // Reserve areas are switched on so that their allocation is among those that fail. Both cabinets
  // get the same size, as different ones could end in another error than alloc_failed.
  set[0].reserve_flag = set[1].reserve_flag = true;
  set[0].cabinet_reserve = set[1].cabinet_reserve = 4;
  memory.put("s0.cab", serialize(set[0]));
  memory.put("s1.cab", serialize(set[1]));
  long baseline = memory.live_allocations();
  int failures = 0;
  // `limit` is the number of allocations that succeed before one fails. It grows by one each round
  // until a whole copy succeeds, so the test finds the number of allocations by itself.
  for (long limit = 0;; ++limit) {
    memory.fail_allocations_after(limit);
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    int result = 0;
    // With a small limit the reader is not even created. That counts as a failure like the others,
    // and `own` must already hold alloc_failed.
    if (r != nullptr) {
      CopyRun run;
      result = run_copy(r, &memory, "s0.cab", "", &run);
      cabinet::destroy(r);
    }
    // -1 lifts the limit.
    memory.fail_allocations_after(-1);
    EXPECT_EQ(memory.live_allocations(), baseline) << "limit " << limit;
    EXPECT_EQ(memory.open_handles(), 0) << "limit " << limit;
    if (result == 1) break;
    EXPECT_EQ(own.code, alloc_failed) << "limit " << limit;
    ++failures;
    // Keeps the loop from running forever if no limit ever lets the copy succeed.
    ASSERT_LT(limit, 50);
  }
  EXPECT_GE(failures, 5);  // state, reserve, folder entry, data header, buffers
}

// ---- cabinet sets ----------------------------------------------------------

// a [0,100) and b [100,400) in folder 0; b crosses into the second cabinet,
// where c and d start a new folder.
std::vector<TestFile> set_files() {
  return {{"a", test_bytes(100, 1)}, {"b", test_bytes(300, 2)}, {"c", test_bytes(80, 3)}, {"d", test_bytes(20, 4)}};
}

void put_set(MemoryFiles* memory, const std::vector<TestCabinet>& set, const std::vector<std::string>& names) {
  // The names have to be those given to `stored_set`, in the same order: the reader asks for the
  // next cabinet by the name stored in the one before. There must be at least as many names as
  // cabinets.
  for (size_t i = 0; i < set.size(); ++i) memory->put(names[i], serialize(set[i]));
}

TEST_F(ReaderTest, TwoCabinetSetFromEitherCabinet) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "block split across the cabinets" : "blocks end at the cut");
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, split);
    ASSERT_EQ(set.size(), 2u);
    put_set(&memory, set, {"s0.cab", "s1.cab"});

    CopyRun first;
    EXPECT_EQ(run_copy(r, &memory, "s0.cab", "", &first), 1) << cabinet_error_name(own.code);
    // The copy of s0.cab goes into the second cabinet only to finish b. c and d belong to s1.cab
    // and take a copy of their own, which the same reader makes below.
    EXPECT_EQ(joined(first.events), "opened 0|begin a|end a|begin b|needed s1.cab|opened 1|end b");
    // Code 0 means that the cabinet is asked for the first time, not after a failed attempt.
    EXPECT_EQ(first.needed_codes, std::vector<int32_t>{0});
    ASSERT_EQ(first.files.size(), 2u);
    EXPECT_EQ(first.files[1].data, set_files()[1].data);

    CopyRun second;
    EXPECT_EQ(run_copy(r, &memory, "s1.cab", "", &second), 1) << cabinet_error_name(own.code);
    // Started at s1.cab, the reader cannot give b whole, as its beginning lies in the other
    // cabinet. It reports b as continued and extracts only c and d.
    EXPECT_EQ(joined(second.events), "opened 1|continued b|begin c|end c|begin d|end d");
    ASSERT_EQ(second.files.size(), 2u);
    EXPECT_EQ(second.files[0].data, set_files()[2].data);
    EXPECT_EQ(second.files[1].data, set_files()[3].data);
    EXPECT_EQ(own.set, 0);
    cabinet::destroy(r);
  }
}

TEST_F(ReaderTest, AFileSpanningThreeCabinets) {
  std::vector<TestFile> files = {{"a", test_bytes(50, 1)}, {"b", test_bytes(600, 2)}, {"c", test_bytes(10, 3)}};
  std::vector<std::string> names = {"t0.cab", "t1.cab", "t2.cab"};
  std::vector<TestCabinet> set = stored_set(files, names, 100, 250, true);
  ASSERT_EQ(set.size(), 3u);
  ASSERT_EQ(set[1].entries.size(), 1u);
  // 0xFFFF marks a file that both continues from the previous cabinet and goes on in the next. The
  // middle cabinet holds nothing but a part of b.
  EXPECT_EQ(set[1].entries[0].folder, 0xFFFF);
  put_set(&memory, set, names);

  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "t0.cab", "", &run), 1) << cabinet_error_name(error.code);
  EXPECT_EQ(joined(run.events), "opened 0|begin a|end a|begin b|needed t1.cab|opened 1|needed t2.cab|opened 2|end b");
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[1].data, files[1].data);

  CopyRun middle;
  // Copying the middle cabinet alone succeeds without giving a file, since neither end of b is in
  // it.
  EXPECT_EQ(run_copy(reader, &memory, "t1.cab", "", &middle), 1);
  EXPECT_EQ(joined(middle.events), "opened 1|continued b");
  CopyRun last;
  EXPECT_EQ(run_copy(reader, &memory, "t2.cab", "", &last), 1);
  EXPECT_EQ(joined(last.events), "opened 2|continued b|begin c|end c");
}

// Two entries share the bytes that cross the cut; the first is skipped, so
// the second cabinet's two leading entries both belong to files under way.
TEST_F(ReaderTest, SkippedContinuedFilesAreSkippedInTheNextCabinetToo) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  // The twin has the offset and size of b under another name, so both entries claim the same
  // bytes. Its tail goes directly behind that of b, which puts two continued entries at the front
  // of the second cabinet.
  TestEntry twin = set[0].entries[1];
  twin.name = "b2";
  set[0].entries.push_back(twin);
  TestEntry twin_tail = set[1].entries[0];
  twin_tail.name = "b2";
  set[1].entries.insert(set[1].entries.begin() + 1, twin_tail);
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  CopyRun run;
  run.answer = [](int k, CabinetNotification* n) {
    // Returning 0 at file_begin skips the file. The reader has to remember this across the cut: in
    // s1.cab neither entry is reported as continued, and only b2 gets an end event.
    return k == file_begin && std::strcmp(n->name, "b") == 0 ? 0 : CopyRun::no_answer;
  };
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 1);
  EXPECT_EQ(joined(run.events), "opened 0|begin a|end a|begin b|begin b2|needed s1.cab|opened 1|end b2");
  ASSERT_EQ(run.files.size(), 2u);
  EXPECT_EQ(run.files[1].data, set_files()[1].data);
}

TEST_F(ReaderTest, AWrongNextCabinetIsAskedForAgainWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(TestCabinet&)> change;
    int32_t reason;
  };
  const Case cases[] = {
      {"another set ID", [](TestCabinet& c) { c.set_id = 0x4321; }, wrong_cabinet},
      {"another index", [](TestCabinet& c) { c.index = 5; }, wrong_cabinet},
      {"another per-folder reserve",
       [](TestCabinet& c) {
         c.reserve_flag = true;
         c.folder_reserve = 3;
       },
       reserve_mismatch},
      {"another per-data reserve",
       [](TestCabinet& c) {
         c.reserve_flag = true;
         c.data_reserve = 1;
       },
       reserve_mismatch},
      {"version 0x0104", [](TestCabinet& c) { c.version = 0x0104; }, unknown_version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
    c.change(set[1]);
    put_set(&memory, set, {"s0.cab", "s1.cab"});
    CabinetError own{};
    CabinetReader* r = make_reader(&memory, &own);
    CopyRun run;
    // The cabinet is asked for four times: first with code 0, then after each of three failed
    // tries with the reason. Two of those are answered as retries and the last one aborts, hence
    // user_abort rather than the reason itself.
    run.needed_retries = 2;
    EXPECT_EQ(run_copy(r, &memory, "s0.cab", "", &run), 0);
    EXPECT_EQ(own.code, user_abort);
    EXPECT_EQ(run.needed_codes, (std::vector<int32_t>{0, c.reason, c.reason, c.reason}));
    EXPECT_EQ(memory.open_handles(), 0);
    cabinet::destroy(r);
  }
}

TEST_F(ReaderTest, AbsentNextCabinetThenFoundUnderANewPath) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  memory.put("s0.cab", serialize(set[0]));
  // The second cabinet exists only under disk2, so the first attempt by its bare name finds
  // nothing.
  memory.put("disk2\\s1.cab", serialize(set[1]));
  CopyRun run;
  int asked = 0;
  run.answer = [&](int k, CabinetNotification* n) {
    if (k != cabinet_needed) return CopyRun::no_answer;
    // The first request is answered without a change and fails; the second one writes the new
    // directory into the buffer of the notification, within its size. The trailing backslash is
    // needed because the name is put directly behind it.
    if (asked++ == 1) std::snprintf(n->path, cabinet_text_size, "%s", "disk2\\");
    return 0;
  };
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 1);
  EXPECT_EQ(run.needed_codes, (std::vector<int32_t>{0, cabinet_not_found}));
  EXPECT_EQ(joined(run.events), "opened 0|begin a|end a|begin b|needed s1.cab|needed s1.cab|opened 1|end b");
  EXPECT_EQ(run.files.back().data, set_files()[1].data);
}

TEST_F(ReaderTest, LaterCabinetsReadTheirPerCabinetAreaWithTheFirstSize) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  for (TestCabinet& c : set) {
    c.reserve_flag = true;
    c.cabinet_reserve = 4;
  }
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  std::vector<uint8_t> second = *memory.find("s1.cab");
  // The per-cabinet size is the first field behind the 36-byte header. Taking the 8 at its word
  // would read four bytes too many and shift everything that follows, so the size learned from the
  // first cabinet has to hold for the later ones.
  second[36] = 8;  // the header says 8, the area holds 4
  memory.put("s1.cab", second);
  hook_log = {};
  CopyRun run;
  run.hook = logging_hook;
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 1) << cabinet_error_name(error.code);
  EXPECT_EQ(run.files.back().data, set_files()[1].data);
  EXPECT_EQ(hook_log.lines[0], "0:4/192");
  int opened_second = 0;
  for (const std::string& line : hook_log.lines) opened_second += line == "0:4/192" ? 1 : 0;
  // One line for each of the two cabinets, both with size 4 and the first byte 0xC0, which is 192.
  EXPECT_EQ(opened_second, 2);
}

TEST_F(ReaderTest, ACabinetOfAnotherReserveAfterTheFirstIsReserveMismatch) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  set[1].reserve_flag = true;
  set[1].folder_reserve = 3;
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  CopyRun run;
  // With every file skipped, the first copy never asks for s1.cab and ends well. The reader keeps
  // the reserve sizes of s0.cab, so the mismatch appears when the second copy opens the other
  // cabinet.
  run.skip_all = true;
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 1);
  EXPECT_EQ(run_copy(reader, &memory, "s1.cab", "", &run), 0);
  EXPECT_EQ(error.code, reserve_mismatch);
}

TEST_F(ReaderTest, SplitBlockReportsBothPartsToTheHook) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, true);
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  hook_log = {};
  CopyRun run;
  run.hook = logging_hook;
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 1);
  // The first cabinet ends 50 bytes into its third block. That part comes with split 1 and nothing
  // held; after the lines for the next cabinet and its folder, the block is reported whole with
  // 100 bytes, 50 of them held from before.
  EXPECT_EQ(joined(hook_log.lines),
            "0:0|1:0|2:0 data 100 split 0 held 0|2:0 data 100 split 0 held 0|2:0 data 50 split 1 held 0|"
            "0:0|1:0|2:0 data 100 split 1 held 50|2:0 data 100 split 0 held 0");
}

TEST_F(ReaderTest, FailingCloseOfTheOldCabinetIsCorrupt) {
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  memory.failing_closes(true);
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 0);
  EXPECT_EQ(error.code, corrupt_cabinet);
  // The old cabinet is closed before the next one is requested, so the failing close ends the copy
  // with no request made.
  EXPECT_TRUE(run.needed_codes.empty());
}

TEST_F(ReaderTest, ARewindInsideTheNextCabinetIsCorrupt) {
  // In the second cabinet, the entry after the continued one claims bytes
  // that lie in the first cabinet.
  std::vector<TestCabinet> set = stored_set(set_files(), {"s0.cab", "s1.cab"}, 100, 250, false);
  // Copied from b's tail, so the entry still counts as continued from the previous cabinet.
  TestEntry early = set[1].entries[0];
  early.name = "early";
  // After b the position is byte 400 of the folder, and bytes 0-9 lie in s0.cab, which has been
  // closed by then. The folder cannot be started again from s1.cab, so the copy fails after the
  // file has been announced.
  early.offset = 0;
  early.size = 10;
  set[1].entries.insert(set[1].entries.begin() + 1, early);
  put_set(&memory, set, {"s0.cab", "s1.cab"});
  CopyRun run;
  EXPECT_EQ(run_copy(reader, &memory, "s0.cab", "", &run), 0);
  EXPECT_EQ(error.code, corrupt_cabinet);
  EXPECT_EQ(joined(run.events), "opened 0|begin a|end a|begin b|needed s1.cab|opened 1|end b|begin early");
}

}  // namespace
