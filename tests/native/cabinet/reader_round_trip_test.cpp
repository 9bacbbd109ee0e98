// Cabinets made by the writer, read back by our own reader and decoders
// (cabinet::copy over files on disk, sets followed as the payload extraction
// follows them), and cabinets made by Debian's gcab read by our reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/cabwriter/cab_temp_folder.h"
#include "builder/cabwriter/cab_writer.h"
#include "tests/native/cabinet/cab_test_cases.h"
#include "tests/native/cabinet/cab_test_support.h"
#include "tests/native/cabinet/reader_extract.h"

namespace {

using cabtest::CabCase;

std::vector<std::string> names_of(const CabSet& set) {
  std::vector<std::string> names;
  for (const CabImage& cab : set.cabinets) names.push_back(cab.name);
  return names;
}

// Every file of the description comes back once with its bytes.
void expect_all_files(const CabDescription& d, const cabtest::ReaderResult& r) {
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.extracted, int(d.files.size()));
  for (const CabFile& f : d.files) {
    auto it = r.files.find(f.name);
    if (it == r.files.end()) {
      ADD_FAILURE() << "not extracted: " << f.name;
      continue;
    }
    EXPECT_TRUE(it->second == f.data) << f.name << ": " << it->second.size() << " bytes, expected "
                                      << f.data.size();
  }
}

class ReaderReadsWriter : public ::testing::TestWithParam<CabCase> {};

TEST_P(ReaderReadsWriter, EveryFileComesBack) {
  CabDescription d;
  CabOptions o;
  GetParam().make(&d, &o);
  CabSet set;
  std::string dir;
  ASSERT_TRUE(cab_write_set_to_temp(d, o, "cabreader", &dir, &set)) << set.error;
  expect_all_files(d, cabtest::reader_extract(names_of(set), dir));
  cab_remove_folder(dir);
}

INSTANTIATE_TEST_SUITE_P(Single, ReaderReadsWriter, ::testing::ValuesIn(cabtest::single_cabinet_cases()),
                         [](const ::testing::TestParamInfo<CabCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Sets, ReaderReadsWriter, ::testing::ValuesIn(cabtest::cabinet_set_cases()),
                         [](const ::testing::TestParamInfo<CabCase>& info) { return info.param.name; });

// In a set, each cabinet's own files can be had from that cabinet alone: the
// file continued from the previous one is announced as continued and the rest
// extracted.
TEST(ReaderReadsWriterSet, LaterCabinetAloneGivesItsOwnFiles) {
  CabDescription d;
  CabOptions o;
  o.split_size = 60000;
  d.folders.push_back(cabtest::folder(cab_method_lzx, 17));
  for (int i = 0; i < 6; ++i)
    d.files.push_back(cabtest::file("f" + std::to_string(i), cabtest::random_data(25000, uint32_t(i))));
  CabSet set;
  std::string dir;
  ASSERT_TRUE(cab_write_set_to_temp(d, o, "cabalone", &dir, &set)) << set.error;
  ASSERT_GE(set.cabinets.size(), 3u);
  cabtest::Walk w;
  ASSERT_TRUE(cabtest::walk_cabinet(set.cabinets[1].bytes, &w));
  cabtest::ReaderResult r = cabtest::reader_extract({set.cabinets[1].name}, dir);
  EXPECT_EQ(r.error, "");
  int own = 0;
  for (const cabtest::WalkFile& f : w.files) {
    if (f.folder == 0xFFFD || f.folder == 0xFFFF) continue;
    ++own;
    auto it = r.files.find(f.name);
    ASSERT_NE(it, r.files.end()) << f.name;
    for (const CabFile& entry : d.files)
      if (entry.name == f.name) EXPECT_TRUE(it->second == entry.data) << f.name;
  }
  EXPECT_GT(own, 0);
  EXPECT_GT(r.continued, 0);
  cab_remove_folder(dir);
}

// gcab makes cabinets with its own MSZIP (-z) or stored folders.
TEST(ReaderReadsGcab, StoredAndMszip) {
  std::string log;
  if (cabtest::run("gcab --version", &log) != 0) GTEST_SKIP() << "gcab is not installed";
  std::string dir = cab_make_temp_folder("gcab");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directories(dir + "/in/sub");
  struct Input {
    const char* name;
    std::vector<uint8_t> data;
  } inputs[] = {
      {"text.txt", cabtest::text_data(150000, 1)},
      {"empty.bin", {}},
      {"code.exe", cabtest::x86_data(80000, 2, 80000)},
      {"noise.bin", cabtest::random_data(70000, 3)},
      {"sub/repeats.bin", cabtest::repetitive_data(250000, 4)},
  };
  std::string list;
  for (const Input& in : inputs) {
    ASSERT_TRUE(cabtest::write_file(dir + "/in/" + in.name, in.data));
    list += " " + cabtest::quote(in.name);
  }
  for (const char* flags : {"-c", "-cz"}) {
    SCOPED_TRACE(flags);
    std::string cab = std::string("made") + flags + ".cab";
    ASSERT_EQ(cabtest::run("cd " + cabtest::quote(dir + "/in") + " && gcab " + flags + " " +
                               cabtest::quote(dir + "/" + cab) + list, &log), 0) << log;
    cabtest::ReaderResult r = cabtest::reader_extract({cab}, dir);
    EXPECT_EQ(r.error, "");
    for (const Input& in : inputs) {
      std::string name = in.name;
      // gcab stores '/' as the cabinet's '\'.
      std::string stored = name;
      for (char& c : stored) if (c == '/') c = '\\';
      auto it = r.files.find(stored);
      if (it == r.files.end()) it = r.files.find(name);
      ASSERT_NE(it, r.files.end()) << name;
      EXPECT_TRUE(it->second == in.data) << name;
    }
  }
  cab_remove_folder(dir);
}

}  // namespace
