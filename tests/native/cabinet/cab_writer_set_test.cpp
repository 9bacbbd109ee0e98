// Cabinet sets: the writer cuts a description into cabinets of at most the
// split size, continuing files (and data blocks) across them. Checked by the
// structure the cabinets show and by cabextract following the set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/cabwriter/cab_stream.h"
#include "builder/cabwriter/cab_temp_folder.h"
#include "builder/cabwriter/cab_writer.h"
#include "tests/native/cabinet/cab_test_cases.h"
#include "tests/native/cabinet/cab_test_support.h"
#include "tests/native/cabinet/reader_extract.h"

namespace {

using cabtest::random_data;
using cabtest::text_data;
using cabtest::x86_data;

using cabtest::CabCase;
using cabtest::file;
using cabtest::folder;

// Holds no state of its own. The tests on it build their description afresh from the parameter and
// run once for each entry of cabinet_set_cases().
class CabinetSets : public ::testing::TestWithParam<CabCase> {};

TEST_P(CabinetSets, StayWithinTheSplitSizeAndChainByName) {
  CabDescription d;
  CabOptions o;
  GetParam().make(&d, &o);
  CabSet set;
  ASSERT_TRUE(cab_build(d, o, &set)) << set.error;
  // With a single cabinet the chain checks below would pass without testing anything.
  ASSERT_GT(set.cabinets.size(), 1u);
  size_t listed_bytes = 0;
  for (size_t i = 0; i < set.cabinets.size(); ++i) {
    const CabImage& cab = set.cabinets[i];
    cabtest::Walk w;
    ASSERT_TRUE(cabtest::walk_cabinet(cab.bytes, &w)) << cab.name;
    EXPECT_LE(cab.bytes.size(), o.split_size) << cab.name;
    EXPECT_EQ(w.size, cab.bytes.size());
    EXPECT_EQ(w.set_id, o.set_id);
    EXPECT_EQ(w.index, i);
    // Bit 0 of the flags says that there is a previous cabinet and bit 1 that there is a next one,
    // so the first cabinet lacks bit 0 and the last lacks bit 1.
    EXPECT_EQ((w.flags & 1) != 0, i > 0);
    EXPECT_EQ((w.flags & 2) != 0, i + 1 < set.cabinets.size());
    if (i > 0) EXPECT_EQ(w.previous_name, set.cabinets[i - 1].name);
    if (i + 1 < set.cabinets.size()) EXPECT_EQ(w.next_name, set.cabinets[i + 1].name);
    for (const cabtest::WalkFile& f : w.files) {
      // These folder numbers are marks, not indexes: 0xFFFD continues from the previous cabinet,
      // 0xFFFE goes on into the next and 0xFFFF does both.
      bool from_previous = f.folder == 0xFFFD || f.folder == 0xFFFF;
      bool to_next = f.folder == 0xFFFE || f.folder == 0xFFFF;
      // A continued file only appears where the neighbour exists.
      if (from_previous) EXPECT_GT(i, 0u) << f.name;
      if (to_next) EXPECT_LT(i + 1, set.cabinets.size()) << f.name;
      // A continued file is listed again with its full size, so it counts just where it begins. A
      // file over three cabinets is marked 0xFFFE, 0xFFFF and 0xFFFD, and the last two are passed
      // over here.
      if (!from_previous) listed_bytes += f.size;
    }
  }
  size_t total = 0;
  for (const CabFile& f : d.files) total += f.data.size();
  EXPECT_EQ(listed_bytes, total) << "every file begins in exactly one cabinet";
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The set streamed into files, its data passing through the spill file
// (runs of files compressed again rewrite it), against the set in memory.
void expect_streamed_set_matches(const CabDescription& d, const CabOptions& o) {
  CabSet memory;
  ASSERT_TRUE(cab_build(d, o, &memory)) << memory.error;
  std::vector<CabFile> entries;
  // The entries carry a size but no data, so the writer has to fetch the bytes through read.
  for (const CabFile& f : d.files)
    entries.push_back(CabFile{.name = f.name, .date = f.date, .time = f.time, .attributes = f.attributes,
                              .folder = f.folder, .streamed_size = f.data.size()});
  // Returns 1 for success. It only reads d and keeps nothing between calls, so the pieces may be
  // asked for in whatever order.
  auto read = [&](size_t index, uint64_t offset, uint8_t* buffer, size_t count) {
    std::copy_n(d.files[index].data.begin() + long(offset), count, buffer);
    return 1;
  };
  for (int threads : {1, 3}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::string dir = cab_make_temp_folder("cabstream");
    ASSERT_FALSE(dir.empty());
    CabOptions streamed = o;
    streamed.threads = threads;
    std::vector<std::string> names;
    std::string error;
    // The suffix .part goes on the files on disk but not on the names returned, which must equal
    // those of the set in memory.
    ASSERT_EQ(cab_write_set_files(d.folders, entries, read, streamed, dir, ".part", &names, &error), 1) << error;
    ASSERT_EQ(names.size(), memory.cabinets.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], memory.cabinets[i].name);
      EXPECT_TRUE(file_bytes(dir + "/" + names[i] + ".part") == memory.cabinets[i].bytes) << names[i];
    }
    size_t left = 0;
    // Adds 1 for a regular file and 0 for other entries.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left += entry.is_regular_file();
    EXPECT_EQ(left, names.size()) << "only the cabinets stay, no spill file";
    cab_remove_folder(dir);
  }
}

TEST_P(CabinetSets, StreamedIntoFilesTheSameBytesAtEveryThreadCount) {
  CabDescription d;
  CabOptions o;
  GetParam().make(&d, &o);
  expect_streamed_set_matches(d, o);
}

TEST_P(CabinetSets, CabextractFollowsTheSet) {
  std::string log;
  if (cabtest::run("cabextract --version", &log) != 0) GTEST_SKIP() << "cabextract is not installed";
  CabDescription d;
  CabOptions o;
  GetParam().make(&d, &o);
  CabSet set;
  std::string dir;
  ASSERT_TRUE(cab_write_set_to_temp(d, o, "cabset", &dir, &set)) << set.error;
  EXPECT_EQ(cabtest::cabextract_test(set, dir), "");
  EXPECT_EQ(cabtest::cabextract_check(d, set, dir), "");
  cab_remove_folder(dir);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sets, CabinetSets, ::testing::ValuesIn(cabtest::cabinet_set_cases()),
                         [](const ::testing::TestParamInfo<CabCase>& info) { return info.param.name; });

// A split data block: the first part has cbUncomp 0 and ends its cabinet;
// the second part opens folder 0 of the next cabinet with the block's size.
TEST(CabinetSetLayout, SplitBlockAndContinuedEntries) {
  CabDescription d;
  CabOptions o;
  o.split_size = 50000;
  // Stored data keeps its size, so the cut can be worked out. a and b take 20000 + 60000 = 80000
  // bytes, in blocks of 32768, 32768 and 14464, and the limit of 50000 falls inside the second
  // block.
  d.folders.push_back(folder(cab_method_stored));
  d.files.push_back(file("a", text_data(20000, 1)));
  d.files.push_back(file("b", text_data(60000, 2)));
  d.files.push_back(file("c", text_data(1000, 3)));
  CabSet set;
  ASSERT_TRUE(cab_build(d, o, &set)) << set.error;
  ASSERT_EQ(set.cabinets.size(), 2u);
  cabtest::Walk first, second;
  ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[0].bytes, &first));
  ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[1].bytes, &second));
  ASSERT_EQ(first.files.size(), 2u);
  EXPECT_EQ(first.files[0].folder, 0);
  EXPECT_EQ(first.files[1].folder, 0xFFFE);
  ASSERT_EQ(first.folders.size(), 1u);
  ASSERT_EQ(first.folders[0].blocks.size(), 2u);
  EXPECT_EQ(first.folders[0].blocks[0].cb_uncomp, 32768);
  EXPECT_EQ(first.folders[0].blocks[1].cb_uncomp, 0) << "first part of the split block";
  // b continues (offset in the whole folder); c starts a new folder there.
  ASSERT_EQ(second.files.size(), 2u);
  EXPECT_EQ(second.files[0].name, "b");
  EXPECT_EQ(second.files[0].folder, 0xFFFD);
  EXPECT_EQ(second.files[0].offset, 20000u);
  EXPECT_EQ(second.files[1].name, "c");
  EXPECT_EQ(second.files[1].folder, 1);
  EXPECT_EQ(second.files[1].offset, 0u);
  ASSERT_EQ(second.folders.size(), 2u);
  EXPECT_EQ(second.folders[0].blocks[0].cb_uncomp, 32768) << "second part carries the size";
  // The two parts have a cb_data of their own, and for stored data these add up to the whole
  // block.
  EXPECT_EQ(first.folders[0].blocks[1].cb_data + second.folders[0].blocks[0].cb_data, 32768);
}

// A file over three cabinets is continued both ways in the middle one, and
// the empty file behind it travels with it.
TEST(CabinetSetLayout, FileOverThreeCabinets) {
  CabDescription d;
  CabOptions o;
  o.split_size = 40000;
  d.folders.push_back(folder(cab_method_stored));
  d.files.push_back(file("big", random_data(90000, 1)));
  d.files.push_back(file("empty", {}));
  CabSet set;
  ASSERT_TRUE(cab_build(d, o, &set)) << set.error;
  // Two cabinets of at most 40000 bytes cannot hold 90000 bytes of stored data, while three can.
  ASSERT_EQ(set.cabinets.size(), 3u);
  const uint16_t expected[3] = {0xFFFE, 0xFFFF, 0xFFFD};
  for (size_t i = 0; i < 3; ++i) {
    cabtest::Walk w;
    ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[i].bytes, &w));
    ASSERT_EQ(w.files.size(), 2u) << i;
    EXPECT_EQ(w.files[0].name, "big");
    EXPECT_EQ(w.files[0].folder, expected[i]) << i;
    EXPECT_EQ(w.files[1].name, "empty");
    // The empty file has no data to continue, yet it must show the same mark as the file before
    // it.
    EXPECT_EQ(w.files[1].folder, expected[i]) << i;
    // The offset counts from the start of the whole folder, not of the part in this cabinet, so it
    // stays 0 in the later ones.
    EXPECT_EQ(w.files[0].offset, 0u);
  }
}

TEST(CabinetSetLayout, TooSmallSplitSizeIsRefused) {
  CabDescription d;
  CabOptions o;
  o.split_size = 200;
  d.folders.push_back(folder(cab_method_stored));
  d.files.push_back(file("a", random_data(70000, 1)));
  CabSet set;
  // A refusal has to return false and also leave its reason in error.
  EXPECT_FALSE(cab_build(d, o, &set));
  EXPECT_FALSE(set.error.empty());
}

}  // namespace

namespace {

// One description cut at many split sizes: each set must come back whole
// through cabextract and through our reader.
TEST(CabinetSetSweep, EverySplitSizeGivesAReadableSet) {
  std::string log;
  bool cabextract = cabtest::run("cabextract --version", &log) == 0;
  CabDescription d;
  d.folders.push_back(folder(cab_method_mszip));
  d.folders.push_back(folder(cab_method_stored));
  d.folders.push_back(folder(cab_method_lzx, 15, 50000));
  // in_folder and sizes run in parallel. Empty files stand at the start of folder 0, at the end of
  // folder 1 and inside folder 2, and the 33000 bytes pass one 32768-byte block by 232.
  const uint16_t in_folder[] = {0, 0, 0, 1, 1, 2, 2, 2, 2};
  const size_t sizes[] = {0, 40000, 9000, 33000, 0, 50000, 0, 30000, 1};
  for (size_t i = 0; i < 9; ++i) {
    // Files 0, 3 and 6 get random data, but 0 and 6 are empty, so in effect it is the stored
    // folder that holds it. The compressed folders get code-like data.
    std::vector<uint8_t> data = i % 3 == 0 ? random_data(sizes[i], uint32_t(i)) : x86_data(sizes[i], uint32_t(i), 50000);
    d.files.push_back(file("f" + std::to_string(i), data, in_folder[i]));
  }
  for (uint32_t split = 34000; split <= 120000; split += 7919) {
    SCOPED_TRACE("split size " + std::to_string(split));
    CabOptions o;
    o.split_size = split;
    // The reserve takes all values from 0 to 6: 34000 % 7 is 1 and a step of 7919 adds 2, giving
    // 1, 3, 5, 0, 2, 4, 6 and then 1 again.
    o.data_reserve_size = uint8_t(split % 7);
    CabSet set;
    std::string dir;
    ASSERT_TRUE(cab_write_set_to_temp(d, o, "cabsweep", &dir, &set)) << set.error;
    std::vector<std::string> names;
    for (const CabImage& cab : set.cabinets) {
      EXPECT_LE(cab.bytes.size(), split);
      names.push_back(cab.name);
    }
    cabtest::ReaderResult r = cabtest::reader_extract(names, dir);
    EXPECT_EQ(r.error, "");
    // The count includes the empty files, whose loss would not show in the number of bytes.
    EXPECT_EQ(r.extracted, int(d.files.size()));
    for (const CabFile& f : d.files) EXPECT_TRUE(r.files[f.name] == f.data) << f.name;
    if (cabextract) EXPECT_EQ(cabtest::cabextract_check(d, set, dir), "");
    cab_remove_folder(dir);
    expect_streamed_set_matches(d, o);
  }
}

// A set whose files cannot be read to the end (after its first cabinets
// were written) leaves nothing behind: neither cabinets nor the spill file.
TEST(CabinetSetLayout, AFailedStreamedSetLeavesNoFile) {
  std::vector<CabFolder> folders{folder(cab_method_stored)};
  std::vector<CabFile> entries{CabFile{.name = "big.bin", .streamed_size = 3000000}};
  int reads = 0;
  auto read = [&](size_t, uint64_t, uint8_t* buffer, size_t count) {
    std::fill_n(buffer, count, uint8_t(0x5A));
    // The first call returns 1 and the second 0, so the failure comes after data has been
    // delivered.
    return ++reads < 2;  // the file goes away after its first MiB
  };
  std::string dir = cab_make_temp_folder("cabstreamfail");
  ASSERT_FALSE(dir.empty());
  CabOptions o;
  // One MiB is 1048576 bytes, more than two full cabinets of 400000, so there is output to clean
  // up when the second read fails.
  o.split_size = 400000;
  std::vector<std::string> names;
  std::string error;
  EXPECT_EQ(cab_write_set_files(folders, entries, read, o, dir, ".part", &names, &error), 0);
  EXPECT_EQ(error, "cannot read the folder's data");
  // The folder itself stays after the failure and must be empty; removing it is left to the
  // caller.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  cab_remove_folder(dir);
}

}  // namespace
