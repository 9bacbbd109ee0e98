// The pendrel-cab command as a script sees it: its output lines, exit status
// and error names; extraction into subfolders, refusal of unsafe names, and
// sets followed from the first cabinet's folder. gcab (a peer cabinet
// writer) makes the cabinets the corpus has no example of.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
  std::string err;
};

class PendrelCabTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef PENDREL_CAB_TOOL
    GTEST_SKIP() << "pendrel-cab is not built";
#else
    char pattern[] = "/tmp/pendrel-cab-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
#endif
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  Result run(const std::string& arguments) {
    Result r{};
#ifdef PENDREL_CAB_TOOL
    std::string err_file = dir + "/.stderr";
    std::string command = std::string(PENDREL_CAB_TOOL) + " " + arguments + " 2>" + err_file;
    std::FILE* p = popen(command.c_str(), "r");
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), p)) > 0) r.out.append(chunk, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read_text(err_file);
#endif
    return r;
  }

  static std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write_text(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
  }
  static std::string corpus(const std::string& name) {
    return std::string(PENDREL_CORPUS_DIR) + "/cab/" + name;
  }
  bool corpus_present() { return fs::exists(corpus("normal_2files_1folder.cab")); }
  std::string md5_of(const std::string& text) {
    const std::string path = dir + "/.md5-input";  // the test's own folder: tests run side by side
    write_text(path, text);
    std::FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
    char hex[33] = {};
    EXPECT_EQ(std::fread(hex, 1, 32, p), 32u);
    pclose(p);
    return hex;
  }
  // The files of a cabinet as cabextract -t reports them: "md5  name" for
  // each file it tested OK; *status gets its exit status.
  std::string cabextract_ok_lines(const std::string& cabinet, int* status) {
    std::FILE* p = popen(("cd '" + dir + "' && cabextract -t '" + cabinet + "' 2>/dev/null").c_str(), "r");
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), p)) > 0) text.append(chunk, n);
    int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // "  NAME  OK                    MD5"
      const size_t ok = line.rfind("  OK  ");
      if (line.rfind("  ", 0) != 0 || ok == std::string::npos) continue;
      const std::string name = line.substr(2, ok - 2);
      const size_t md5 = line.find_first_not_of(' ', ok + 4);
      lines += line.substr(md5, 32) + "  " + name + "\n";
    }
    return lines;
  }

  std::string dir;
};

TEST_F(PendrelCabTest, ListsSizeDateTimeAndName) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  Result r = run("-l " + corpus("normal_2files_1folder.cab"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "        77 1997-03-12 11:13:52 hello.c\n"
            "        74 1997-03-12 11:15:14 welcome.c\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PendrelCabTest, TestModePrintsMd5sumLinesForEveryMethod) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  Result r = run("-t " + corpus("mszip_lzx_qtm.cab"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "940cba86658fbceb582faecd2b5975d1  mszip.txt\n"
            "703474293b614e7110b3eb8ac2762b53  lzx.txt\n"
            "98fcfa4962a0f169a3c7fdbcb445cf17  qtm.txt\n");
}

TEST_F(PendrelCabTest, ErrorsNameTheirCodeAndExitWithOne) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  // Each error says where it was found; one inside a file names the file,
  // which gets the verdict line FAILED.
  struct Case { const char* cabinet; const char* error; const char* out; };
  const Case cases[] = {
      {"bad_signature.cab", "not_a_cabinet (offset 0)", ""},
      {"partial_nodata.cab", "hello.c: corrupt_cabinet (offset 94, folder 0, entry 0)", "FAILED  hello.c\n"},
      {"cve-2015-4470-mszip-over-read.cab", "unknown_version 0x8103 (offset 0)", ""},
      {"lzx-premature-matches.cab", "file.txt: decoder_failed (offset 69, folder 0, entry 0)", "FAILED  file.txt\n"},
      {"absent.cab", "cabinet_not_found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cabinet);
    Result r = run("-t " + corpus(c.cabinet));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "pendrel-cab: " + corpus(c.cabinet) + ": " + c.error + "\n");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out);
  }
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("-x " + corpus("bad_signature.cab")).status, 2);  // no -d
  EXPECT_EQ(run("-q x").status, 2);
}

TEST_F(PendrelCabTest, ExtractsIntoSubfoldersAsCabextractDoes) {
  if (!have("gcab") || !have("cabextract")) GTEST_SKIP() << "gcab and cabextract are needed";
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  write_text(dir + "/src/a.txt", "hello\n");
  write_text(dir + "/src/sub/deep/b.bin", big);
  write_text(dir + "/src/sub/c.txt", "x\n");
  ASSERT_EQ(std::system(("cd " + dir + "/src && gcab -c -z ../t.cab a.txt sub/deep/b.bin sub/c.txt").c_str()), 0);
  ASSERT_EQ(std::system(("cabextract -q -d " + dir + "/oracle " + dir + "/t.cab").c_str()), 0);

  Result r = run("-x " + dir + "/t.cab -d " + dir + "/out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\nsub\\deep\\b.bin\nsub\\c.txt\n");
  for (const char* name : {"a.txt", "sub/deep/b.bin", "sub/c.txt"}) {
    EXPECT_EQ(read_text(dir + "/out/" + name), read_text(dir + "/oracle/" + name)) << name;
  }
  EXPECT_EQ(read_text(dir + "/out/sub/deep/b.bin"), big);
}

TEST_F(PendrelCabTest, RefusesUnsafeNamesAndWritesTheRest) {
  if (!have("gcab")) GTEST_SKIP() << "gcab is needed";
  write_text(dir + "/src/aa/evil.txt", "evil\n");
  write_text(dir + "/src/good.txt", "good\n");
  ASSERT_EQ(std::system(("cd " + dir + "/src && gcab -c ../t.cab aa/evil.txt good.txt").c_str()), 0);
  std::string cab = read_text(dir + "/t.cab");
  size_t at = cab.find("aa\\evil.txt");
  ASSERT_NE(at, std::string::npos);
  cab.replace(at, 2, "..");  // the file entries are not under the checksum
  write_text(dir + "/t.cab", cab);

  Result r = run("-x " + dir + "/t.cab -d " + dir + "/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pendrel-cab: refusing unsafe name \"..\\evil.txt\"\n");
  EXPECT_EQ(r.out, "good.txt\n");
  EXPECT_FALSE(fs::exists(dir + "/evil.txt"));
  EXPECT_EQ(read_text(dir + "/out/good.txt"), "good\n");
}

// The corpus set names its successors cabd_multi_basic_ptN.cab: under those
// names beside the first cabinet the set is followed; without them the
// missing cabinet's reason is the error.
TEST_F(PendrelCabTest, FollowsASetFromTheFirstCabinetsFolder) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  fs::copy_file(corpus("multi_basic_pt1.cab"), dir + "/multi_basic_pt1.cab");
  // Alone, its one folder cannot be finished: each of its files fails, and
  // the set ends there.
  Result alone = run("-t " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "FAILED  test1.txt\nFAILED  test2.txt\nFAILED  test3.txt\n");
  std::string failed;
  for (const char* name : {"test1.txt", "test2.txt", "test3.txt"})
    failed += "pendrel-cab: " + dir + "/multi_basic_pt1.cab: " + name + ": cabinet_not_found\n";
  EXPECT_EQ(alone.err, failed);

  for (int i = 2; i <= 5; ++i) {
    std::string name = "multi_basic_pt" + std::to_string(i) + ".cab";
    fs::copy_file(corpus(name), dir + "/cabd_" + name);
  }
  Result r = run("-t " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(r.status, 0) << r.err;
  // test1.txt = parts 1-2, test2.txt = part 3, test3.txt = parts 4-5.
  auto part = [](int n) { return "This is the data from cabinet part " + std::to_string(n) + ".\n"; };
  if (!have("md5sum")) GTEST_SKIP() << "md5sum is needed";
  EXPECT_EQ(r.out, md5_of(part(1) + part(2)) + "  test1.txt\n" + md5_of(part(3)) + "  test2.txt\n" +
                       md5_of(part(4) + part(5)) + "  test3.txt\n");
  Result list = run("-l " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3);
}

// A folder of a compression type no reader knows between two good ones:
// -t and -x give the good files and a FAILED verdict for the other, with its
// error and place, and exit with 1 (cabextract -t says the same).
TEST_F(PendrelCabTest, GoesOnWithTheNextFolderAfterOneFails) {
  CabDescription description;
  description.folders.resize(3);
  description.folders[0].method = cab_method_mszip;
  description.folders[1].type_word = 4;  // no such method
  description.folders[2].method = cab_method_mszip;
  const std::string texts[] = {"first file\n", "second file\n", "third file\n"};
  const char* names[] = {"a.txt", "b.txt", "c.txt"};
  for (uint16_t i = 0; i < 3; ++i) {
    CabFile file;
    file.name = names[i];
    file.data.assign(texts[i].begin(), texts[i].end());
    file.folder = i;
    description.files.push_back(file);
  }
  CabSet set;
  ASSERT_EQ(cab_build(description, CabOptions{}, &set), 1) << set.error;
  write_text(dir + "/t.cab", std::string(set.cabinets[0].bytes.begin(), set.cabinets[0].bytes.end()));
  const std::string failed = "pendrel-cab: " + dir + "/t.cab: b.txt: bad_compression_type (offset 44, folder 1, entry 1)\n";

  if (!have("md5sum")) GTEST_SKIP() << "md5sum is needed";
  Result test = run("-t " + dir + "/t.cab");
  EXPECT_EQ(test.status, 1);
  const std::string good = md5_of(texts[0]) + "  a.txt\n" + md5_of(texts[2]) + "  c.txt\n";
  EXPECT_EQ(test.out, md5_of(texts[0]) + "  a.txt\nFAILED  b.txt\n" + md5_of(texts[2]) + "  c.txt\n");
  EXPECT_EQ(test.err, failed);

  Result extract = run("-x " + dir + "/t.cab -d " + dir + "/out");
  EXPECT_EQ(extract.status, 1);
  EXPECT_EQ(extract.out, "a.txt\nFAILED  b.txt\nc.txt\n");
  EXPECT_EQ(extract.err, failed);
  EXPECT_EQ(read_text(dir + "/out/a.txt"), texts[0]);
  EXPECT_EQ(read_text(dir + "/out/c.txt"), texts[2]);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/b.txt")) << "a failed file leaves nothing behind";

  if (!have("cabextract")) GTEST_SKIP() << "cabextract is needed for the oracle";
  int status = 0;
  EXPECT_EQ(cabextract_ok_lines(dir + "/t.cab", &status), good);
  EXPECT_NE(status, 0);
}

// A set whose headers name the next part "Split-2.CAB" while the file is
// split-2.cab: on a case-sensitive file system the part is found without
// regard to case, as cabextract finds it.
TEST_F(PendrelCabTest, FindsSetPartsNamedInAnotherCase) {
  CabDescription description;
  description.folders.resize(1);
  std::string all;
  for (int i = 0; i < 3; ++i) {
    CabFile file;
    file.name = "part" + std::to_string(i) + ".bin";
    for (int k = 0; k < 30000; ++k) file.data.push_back(static_cast<uint8_t>((k * 31 + i * 7) >> 3));
    description.files.push_back(file);
  }
  CabOptions options;
  options.split_size = 40000;
  options.name_prefix = "Split-";
  options.name_suffix = ".CAB";
  CabSet set;
  ASSERT_EQ(cab_build(description, options, &set), 1) << set.error;
  ASSERT_GE(set.cabinets.size(), 2u);
  EXPECT_EQ(set.cabinets[1].name, "Split-2.CAB");
  for (const CabImage& cabinet : set.cabinets) {
    std::string lower = cabinet.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    write_text(dir + "/" + lower, std::string(cabinet.bytes.begin(), cabinet.bytes.end()));
  }

  if (!have("md5sum")) GTEST_SKIP() << "md5sum is needed";
  Result r = run("-t " + dir + "/split-1.cab");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const CabFile& file : description.files)
    expected += md5_of(std::string(file.data.begin(), file.data.end())) + "  " + file.name + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");

  if (!have("cabextract")) GTEST_SKIP() << "cabextract is needed for the oracle";
  int status = 0;
  EXPECT_EQ(cabextract_ok_lines(dir + "/split-1.cab", &status), expected);
  EXPECT_EQ(status, 0);
}

// cabextract as a black-box oracle over the shared corpus, each cabinet
// tested on its own: where it reads a cabinet without error, pendrel-cab -t
// prints the same files with the same MD5s, in the same order, and exits
// with 0; elsewhere every file it tests OK is OK here with the same MD5.
TEST_F(PendrelCabTest, AgreesWithCabextractOnTheCorpus) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  if (!have("cabextract")) GTEST_SKIP() << "cabextract is needed for the oracle";
  // Where the two readers differ by design: the file entries of this one
  // are read at the header's coffFiles (as the stub reads them), while
  // cabextract reads the entries right behind the folder entries.
  const std::map<std::string, const char*> by_design = {
      {"hidden-files.cab", "file entries at coffFiles"},
  };
  // The corpus folder, and the cabinets waiting beside it to be moved into it.
  std::vector<fs::path> cabinets;
  for (const std::string& folder : {corpus(""), std::string(PENDREL_CORPUS_DIR) + "/incoming/"}) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder), ec)) {
      if (entry.path().extension() == ".cab") cabinets.push_back(entry.path());
    }
  }
  int agreed = 0;
  for (const fs::path& path : cabinets) {
    const std::string name = path.filename().string();
    if (by_design.count(name)) continue;
    SCOPED_TRACE(name);
    int status = 0;
    const std::string oracle = cabextract_ok_lines(path.string(), &status);
    Result ours = run("-t " + path.string());
    if (status == 0) {
      EXPECT_EQ(ours.out, oracle);
      EXPECT_EQ(ours.status, 0) << ours.err;
      ++agreed;
      continue;
    }
    std::istringstream lines(oracle);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(ours.out.find(line + "\n"), std::string::npos) << line;
    }
  }
  EXPECT_GE(agreed, 14);
}

// A file that is not a cabinet but holds some among other bytes (a cabinet
// behind a program): each one is walked, from its own header on.
TEST_F(PendrelCabTest, WalksTheCabinetsInsideAFile) {
  if (!have("md5sum")) GTEST_SKIP() << "md5sum is needed";
  std::string file = "MZ not a cabinet, MSCF neither";
  std::string expected;
  for (int i = 0; i < 2; ++i) {
    CabDescription description;
    description.folders.resize(1);
    description.folders[0].method = cab_method_mszip;
    CabFile entry;
    entry.name = "inner" + std::to_string(i) + ".txt";
    const std::string text = "cabinet number " + std::to_string(i) + "\n";
    entry.data.assign(text.begin(), text.end());
    description.files.push_back(entry);
    CabSet set;
    ASSERT_EQ(cab_build(description, CabOptions{}, &set), 1) << set.error;
    file += std::string(set.cabinets[0].bytes.begin(), set.cabinets[0].bytes.end()) + "padding";
    expected += md5_of(text) + "  " + entry.name + "\n";
  }
  write_text(dir + "/setup.exe", file);
  Result r = run("-t " + dir + "/setup.exe");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  Result extract = run("-x " + dir + "/setup.exe -d " + dir + "/out");
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(read_text(dir + "/out/inner1.txt"), "cabinet number 1\n");
}

}  // namespace
