// The reader over the shared cabinet corpus: cabinets made by real writers,
// and damaged ones that once broke other readers. Each cabinet is copied on
// its own (a next cabinet is not there), and must give exactly the listed
// files, whole and with their MD5, then end with the listed result.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"
#include "copy_run.h"
#include "memory_files.h"
#include "tests/portable/cabinet/md5_text.h"

namespace {

// One expected output file; name, size and MD5 are compared separately, so a failure tells which
// of them is off.
struct CorpusFile {
  std::string name;
  uint32_t size;
  const char* md5;
};

// One row of the table: a cabinet and the outcome of copying it. An error code and a file list can
// go together, since files finished before the damage is reached still count. detail is compared
// only when code is unknown_version; in the other rows its 0 is not looked at.
struct CorpusCase {
  const char* cabinet;
  int32_t code;    // no_error: copy returns 1
  int32_t detail;  // for unknown_version
  std::vector<CorpusFile> files;  // extracted whole, in this order, before the result
  const char* why;
};

// gtest names a failing row by its cabinet.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.cabinet; }

const char* const hello_md5 = "c2535936b8908b1f8a28b7724a2c2045";
const char* const welcome_md5 = "67c981a019c21f3f4bb8f92efe4d95a1";
const char* const empty_md5 = "d41d8cd98f00b204e9800998ecf8427e";

// Shared by the eight reserve_ rows: whichever reserve areas a cabinet has, the same two files
// must come out.
std::vector<CorpusFile> reserve_files() {
  return {{"test1.txt", 5, "2debfdcf79f03e4a65a667d21ef9de14"}, {"test2.txt", 5, "d8e8fca2dc0f896fd7cb4cb0031ba249"}};
}

// Fifty times "Hello" is 250 characters, and "!.txt" makes 255, one less than the 256 that the
// fname-overread row expects to be refused.
std::string hello_255() {
  std::string name;
  for (int i = 0; i < 50; ++i) name += "Hello";
  return name + "!.txt";
}

const std::vector<CorpusCase>& corpus_cases() {
  // Built on the first call and then shared by reference between the parameterised test and the
  // check that every cabinet has a row. Two rows pair files with an error, bad_folderindex.cab and
  // cve-2014-9732-folders-segfault.cab: their first file is delivered before the bad entry ends
  // the copy. The size in the qtm-flush row is 15 frames of 32768 bytes plus the last 32639, which
  // makes 524159.
  static const std::vector<CorpusCase> cases = {
      {"bad_folderindex.cab", corrupt_cabinet, 0, {{"hello.c", 77, hello_md5}},
       "welcome.c names folder 1 of a cabinet with one folder"},
      {"bad_nofiles.cab", no_error, 0, {}, "no file entries: nothing to do"},
      {"bad_nofolders.cab", corrupt_cabinet, 0, {}, "hello.c names folder 0 of a cabinet without folders"},
      {"bad_signature.cab", not_a_cabinet, 0, {}, "signature \"mscf\""},
      {"cve-2010-2800-mszip-infinite-loop.cab", decoder_failed, 0, {}, "MSZIP block of 8 bytes claims 16"},
      {"cve-2010-2801-qtm-flush.cab", no_error, 0, {{"zeroes", 524159, "42e8928e055cded6e5f32491a281ce92"}},
       "the last, shorter Quantum block codes a whole frame and keeps its first 32639 bytes"},
      {"cve-2014-9556-qtm-infinite-loop.cab", decoder_failed, 0, {}, "Quantum data that never ends"},
      {"cve-2014-9732-folders-segfault.cab", bad_compression_type, 0, {{"1", 1, "93b885adfe0da089cdf634904fd59f71"}},
       "file 2 is in a folder of compression type 15"},
      {"cve-2015-4470-mszip-over-read.cab", unknown_version, 0x8103, {}, "version 0x8103"},
      {"cve-2015-4471-lzx-under-read.cab", corrupt_cabinet, 0, {}, "coffFiles 0x8D56A41A cannot be sought"},
      {"cve-2017-11423-fname-overread.cab", corrupt_cabinet, 0, {}, "file name of 256 characters"},
      {"cve-2018-18584-qtm-max-size-block.cab", decoder_failed, 0, {}, "Quantum block of 38912 bytes"},
      {"filename-read-violation-1.cab", no_error, 0, {{"", 6, "b1946ac92492d2347c6235b4d2611184"}},
       "an empty name is still a file (the tool refuses to write it)"},
      {"filename-read-violation-2.cab", corrupt_cabinet, 0, {}, "MSZIP folder without data blocks"},
      {"filename-read-violation-3.cab", corrupt_cabinet, 0, {}, "stored folder without data blocks"},
      {"filename-read-violation-4.cab", corrupt_cabinet, 0, {}, "data block header cut off"},
      {"hidden-file-bad-folderid.cab", corrupt_cabinet, 0, {}, "y names folder 1 of one"},
      {"hidden-file-beyond-eof.cab", corrupt_cabinet, 0, {}, "coffFiles past the end of the file"},
      {"hidden-files.cab", no_error, 0, {{"hidden1.txt", 0, empty_md5}, {"hidden2.txt", 0, empty_md5}},
       "the entries are where coffFiles says, not right behind the folders"},
      {"lzx-main-tree-no-lengths.cab", decoder_failed, 0, {}, "LZX main tree without code lengths"},
      {"lzx-premature-matches.cab", decoder_failed, 0, {}, "LZX match before any output"},
      {"mszip_lzx_qtm.cab", no_error, 0,
       {{"mszip.txt", 57, "940cba86658fbceb582faecd2b5975d1"},
        {"lzx.txt", 187, "703474293b614e7110b3eb8ac2762b53"},
        {"qtm.txt", 59, "98fcfa4962a0f169a3c7fdbcb445cf17"}},
       "one folder per method"},
      {"multi_basic_pt1.cab", cabinet_not_found, 0, {}, "its single block goes on in a cabinet that is not there"},
      {"multi_basic_pt2.cab", no_error, 0, {}, "every entry continues from the previous cabinet"},
      {"multi_basic_pt3.cab", no_error, 0, {}, "every entry continues from the previous cabinet"},
      {"multi_basic_pt4.cab", no_error, 0, {}, "every entry continues from the previous cabinet"},
      {"multi_basic_pt5.cab", no_error, 0, {}, "every entry continues from the previous cabinet"},
      {"normal_255c_filename.cab", no_error, 0, {{hello_255(), 7, "e134ced312b3511d88943d57ccd70c83"}},
       "the longest name there may be"},
      {"normal_2files_1folder.cab", no_error, 0, {{"hello.c", 77, hello_md5}, {"welcome.c", 74, welcome_md5}},
       "stored"},
      {"normal_2files_2folders.cab", no_error, 0,
       {{"mszip1.txt", 31, "59571918d5be925ad8aec9f5d7369cf5"},
        {"mszip2.txt", 36, "cb18e329a9effc70aa07a7061844b584"},
        {"lzx1.txt", 23, "67c5cd73e661fa667b8de3d8a5f6f3bf"},
        {"lzx2.txt", 28, "5182c12627058cf1afd4e6ce8f10d635"}},
       "an MSZIP folder and an LZX folder"},
      {"partial_nodata.cab", corrupt_cabinet, 0, {}, "ends before the data"},
      {"partial_nofiles.cab", corrupt_cabinet, 0, {}, "ends before the file entries"},
      {"partial_nofolder.cab", corrupt_cabinet, 0, {}, "ends with the header"},
      {"partial_shortextheader.cab", not_a_cabinet, 0, {}, "reserve sizes cut off"},
      {"partial_shortfile1.cab", corrupt_cabinet, 0, {}, "file entry cut off"},
      {"partial_shortfile2.cab", corrupt_cabinet, 0, {}, "second file entry cut off"},
      {"partial_shortfolder.cab", corrupt_cabinet, 0, {}, "folder entry and file entries cut off"},
      {"partial_shortheader.cab", not_a_cabinet, 0, {}, "35-byte header"},
      {"partial_str_nofname.cab", corrupt_cabinet, 0, {}, "file name missing"},
      {"partial_str_noninfo.cab", corrupt_cabinet, 0, {}, "next disk name missing"},
      {"partial_str_nonname.cab", corrupt_cabinet, 0, {}, "next cabinet name missing"},
      {"partial_str_nopinfo.cab", corrupt_cabinet, 0, {}, "previous disk name missing"},
      {"partial_str_nopname.cab", corrupt_cabinet, 0, {}, "previous cabinet name missing"},
      {"partial_str_shortfname.cab", corrupt_cabinet, 0, {}, "file name cut off"},
      {"partial_str_shortninfo.cab", corrupt_cabinet, 0, {}, "next disk name cut off"},
      {"partial_str_shortnname.cab", corrupt_cabinet, 0, {}, "next cabinet name cut off"},
      {"partial_str_shortpinfo.cab", corrupt_cabinet, 0, {}, "previous disk name cut off"},
      {"partial_str_shortpname.cab", corrupt_cabinet, 0, {}, "previous cabinet name cut off"},
      {"reserve_---.cab", no_error, 0, reserve_files(), "no reserve areas"},
      {"reserve_--D.cab", no_error, 0, reserve_files(), "per-data reserve"},
      {"reserve_-F-.cab", no_error, 0, reserve_files(), "per-folder reserve"},
      {"reserve_-FD.cab", no_error, 0, reserve_files(), "per-folder and per-data reserve"},
      {"reserve_H--.cab", no_error, 0, reserve_files(), "per-cabinet reserve"},
      {"reserve_H-D.cab", no_error, 0, reserve_files(), "per-cabinet and per-data reserve"},
      {"reserve_HF-.cab", no_error, 0, reserve_files(), "per-cabinet and per-folder reserve"},
      {"reserve_HFD.cab", no_error, 0, reserve_files(), "all three reserve areas"},
      {"search_basic.cab", not_a_cabinet, 0, {}, "cabinets inside other data: the reader does not search"},
      {"search_tricky1.cab", unknown_version, 0, {}, "\"MSCF\" followed by version 0"},
  };
  return cases;
}

// The corpus folder; "incoming" holds cabinets waiting to be moved into it.
std::string corpus_dir(const char* folder = "cab") {
#if defined(_WIN32)
  // The drive is put in front here, so on Windows PENDREL_CORPUS_DIR has to be a path without a
  // drive letter of its own.
  return std::string("Z:") + PENDREL_CORPUS_DIR + "/" + folder + "/";
#else
  return std::string(PENDREL_CORPUS_DIR) + "/" + folder + "/";
#endif
}

// False means that the file could not be opened, and bytes then keeps its old content. An empty
// file gives true and an empty vector.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  // Binary mode matters on Windows, where text mode would translate line ends and change the
  // cabinet's bytes.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // Callers may reuse one vector for several files, as the five-cabinet test does, so the previous
  // file's bytes have to go first.
  bytes->clear();
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

// copy over memory files; a next cabinet that cannot be opened is asked for
// twice, and then its reason is the result, as the cabinet tool reports it.
int32_t copy_code(CabinetReader* reader, MemoryFiles* memory, const std::string& name, CopyRun* run,
                  const CabinetError& error) {
  // error is the object that was given to make_reader, taken by reference so that the code read
  // below is the one left by this copy and not the one from before it.
  if (run_copy(reader, memory, name, "", run) == 1) return no_error;
  // Giving up on a next cabinet means answering -1, which ends the copy as user_abort and hides
  // the cause. The last recorded request still has it: for multi_basic_pt1.cab on its own that is
  // cabinet_not_found, the code in its row. If the last request carried 0, no failed attempt led
  // to the abort, and user_abort stands.
  if (error.code == user_abort && !run->needed_codes.empty() && run->needed_codes.back() != 0) {
    return run->needed_codes.back();
  }
  return error.code;
}

class CorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, GivesItsFilesAndResult) {
  const CorpusCase& c = GetParam();
  SCOPED_TRACE(c.why);
  std::vector<uint8_t> bytes;
  // "incoming" is tried only when the corpus folder lacks the cabinet, so a row can be added and
  // run before its cabinet is moved. With neither copy present the row is skipped, not failed.
  if (!read_file(corpus_dir() + c.cabinet, &bytes) && !read_file(corpus_dir("incoming") + c.cabinet, &bytes))
    GTEST_SKIP() << "corpus not found at " << corpus_dir();
  MemoryFiles memory;
  // Only this one cabinet is stored, so a request for a next cabinet finds nothing to open.
  memory.put(c.cabinet, bytes);
  CabinetError error{};
  CabinetReader* reader = make_reader(&memory, &error);
  // Fatal, unlike the checks further down, because the copy below needs a reader.
  ASSERT_NE(reader, nullptr);
  CopyRun run;
  int32_t code = copy_code(reader, &memory, c.cabinet, &run, error);
  // The names are compared instead of the numbers, so that a failure prints which error came and
  // which was expected.
  EXPECT_STREQ(cabinet_error_name(code), cabinet_error_name(c.code));
  if (c.code == unknown_version) {
    EXPECT_EQ(error.detail, c.detail);
  }
  EXPECT_EQ(run.files.size(), c.files.size());
  // Bounded by both lists: when the counts differ, the check above has already failed, and the
  // files present on both sides are still compared by position. run.files grows at file_end, so a
  // file that was begun but never ended is not in it.
  for (size_t i = 0; i < c.files.size() && i < run.files.size(); ++i) {
    EXPECT_EQ(run.files[i].name, c.files[i].name);
    EXPECT_EQ(run.files[i].data.size(), c.files[i].size) << c.files[i].name;
    EXPECT_EQ(md5_text(run.files[i].data.data(), run.files[i].data.size()), c.files[i].md5) << c.files[i].name;
  }
  // The reader has to be destroyed before the two counts below, since what it still holds would
  // show up as live.
  EXPECT_EQ(cabinet::destroy(reader), 1);
  EXPECT_EQ(memory.open_handles(), 0);
  EXPECT_EQ(memory.live_allocations(), 0);
}

// gtest accepts only letters, digits and underscores in these names and wants them unique within
// the suite. The name is cut at the first dot and other characters become underscores, so
// reserve_-F-.cab turns into reserve__F_. Two cabinets that differ only in punctuation, or only
// after the first dot, would collide.
std::string case_name(const ::testing::TestParamInfo<CorpusCase>& info) {
  std::string name;
  for (const char* p = info.param.cabinet; *p && *p != '.'; ++p) {
    // The cast keeps a negative char away from isalnum, for which such a value is undefined
    // behaviour.
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

// Each row becomes a test of its own that can be picked by filter, such as
// Cab/CorpusTest.GivesItsFilesAndResult/reserve__F_.
INSTANTIATE_TEST_SUITE_P(Cab, CorpusTest, ::testing::ValuesIn(corpus_cases()), case_name);

// Every cabinet in the corpus folder has its row.
TEST(Corpus, EveryCabinetHasARow) {
  // With an error_code, is_directory reports a missing folder by returning false instead of
  // throwing, and the test can skip.
  std::error_code ec;
  std::filesystem::path dir(corpus_dir());
  if (!std::filesystem::is_directory(dir, ec)) GTEST_SKIP() << "corpus not found at " << corpus_dir();
  std::set<std::string> listed;
  for (const CorpusCase& c : corpus_cases()) listed.insert(c.cabinet);
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    // Other files in the folder are passed over, and the comparison is case-sensitive. Cabinets in
    // "incoming" are not looked at, so they need a row only once they are moved.
    if (entry.path().extension() == ".cab") {
      EXPECT_TRUE(listed.count(name)) << name << " has no row";
    }
  }
}

// Every allocation made while reading a folder of each method may fail, the
// codecs' own included: each failure is alloc_failed and nothing leaks.
TEST(Corpus, FailingAllocationsInEveryCodecAreAllocFailed) {
  std::vector<uint8_t> bytes;
  // This cabinet has an MSZIP, an LZX and a Quantum folder, so a single copy goes through all
  // three codecs.
  if (!read_file(corpus_dir() + "mszip_lzx_qtm.cab", &bytes)) GTEST_SKIP() << "corpus not found at " << corpus_dir();
  MemoryFiles memory;
  memory.put("c.cab", bytes);
  int failures = 0;
  // Each round repeats the whole job with a fresh reader and a limit one higher, which moves the
  // failure further along until a copy succeeds and leaves the loop.
  for (long limit = 0; limit < 100; ++limit) {
    memory.fail_allocations_after(limit);
    CabinetError error{};
    CabinetReader* reader = make_reader(&memory, &error);
    // Stays 0 when the reader itself could not be made, so that round too goes on to the
    // alloc_failed check, with the error from make_reader.
    int result = 0;
    CopyRun run;
    if (reader != nullptr) result = run_copy(reader, &memory, "c.cab", "", &run);
    cabinet::destroy(reader);
    memory.fail_allocations_after(-1);
    // Checked in every round, the successful one included, and only after the reader is destroyed.
    EXPECT_EQ(memory.live_allocations(), 0) << "limit " << limit;
    EXPECT_EQ(memory.open_handles(), 0) << "limit " << limit;
    if (result == 1) {
      EXPECT_EQ(run.files.size(), 3u);
      break;
    }
    EXPECT_STREQ(cabinet_error_name(error.code), "alloc_failed") << "limit " << limit;
    ++failures;
  }
  // failures equals the first limit that let the copy through: if limits 0 to 8 fail and 9
  // succeeds, it is 9, the smallest value accepted.
  EXPECT_GE(failures, 9);  // the reader's own, and a buffer pair and an instance per method
}

// The five-cabinet set names its successors cabd_multi_basic_ptN.cab; under
// those names, a copy of the first cabinet gives all three files (its one
// data block runs through all five cabinets), and the later cabinets hold
// nothing of their own.
TEST(Corpus, MultiBasicSetFollowedFromTheFirstCabinet) {
  std::vector<uint8_t> bytes;
  MemoryFiles memory;
  for (int i = 1; i <= 5; ++i) {
    std::string name = "multi_basic_pt" + std::to_string(i) + ".cab";
    if (!read_file(corpus_dir() + name, &bytes)) GTEST_SKIP() << "corpus not found at " << corpus_dir();
    // The first part keeps its file name because the test opens it by that name; the others are
    // looked up under the names that the cabinets give.
    memory.put(i == 1 ? name : "cabd_" + name, bytes);
  }
  CabinetError error{};
  CabinetReader* reader = make_reader(&memory, &error);
  CopyRun run;
  EXPECT_EQ(copy_code(reader, &memory, "multi_basic_pt1.cab", &run, error), no_error) << cabinet_error_name(error.code);
  // The text that each cabinet contributes; the files are made of parts 1 and 2, part 3, and parts
  // 4 and 5.
  auto part = [](int n) { return "This is the data from cabinet part " + std::to_string(n) + ".\n"; };
  auto bytes_of = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(run.files.size(), 3u);
  // Guards the indexing below, as the count check above does not stop the test. The names of the
  // second and third file are covered by the event text.
  if (run.files.size() == 3) {
    EXPECT_EQ(run.files[0].name, "test1.txt");
    EXPECT_EQ(run.files[0].data, bytes_of(part(1) + part(2)));
    EXPECT_EQ(run.files[1].data, bytes_of(part(3)));
    EXPECT_EQ(run.files[2].data, bytes_of(part(4) + part(5)));
  }
  // All four requests fall between the begin and end of test1.txt: its data is in a block that is
  // complete only once the fifth cabinet is open. After that, test2.txt and test3.txt come from
  // the same block and ask for nothing more. Each cabinet is requested once, so no attempt to open
  // one failed.
  EXPECT_EQ(joined(run.events),
            "opened 0|begin test1.txt|needed cabd_multi_basic_pt2.cab|opened 1|needed cabd_multi_basic_pt3.cab|"
            "opened 2|needed cabd_multi_basic_pt4.cab|opened 3|needed cabd_multi_basic_pt5.cab|opened 4|"
            "end test1.txt|begin test2.txt|end test2.txt|begin test3.txt|end test3.txt");
  // The same reader is used again, which also shows that a finished set does not disturb later
  // copies. A new CopyRun each time keeps the first copy's files out of the check.
  for (int i = 2; i <= 5; ++i) {
    CopyRun later;
    // Success is judged by the result of the copy, so whatever an earlier copy left in error plays
    // no part.
    EXPECT_EQ(copy_code(reader, &memory, "cabd_multi_basic_pt" + std::to_string(i) + ".cab", &later, error), no_error);
    EXPECT_TRUE(later.files.empty());
  }
  cabinet::destroy(reader);
  EXPECT_EQ(memory.live_allocations(), 0);
}

}  // namespace
