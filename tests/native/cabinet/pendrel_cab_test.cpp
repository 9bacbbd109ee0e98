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
#include <string>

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

// Each error names its code and the place where it was found.
TEST_F(PendrelCabTest, ErrorsNameTheirCodeAndExitWithOne) {
  if (!corpus_present()) GTEST_SKIP() << "corpus not found";
  struct Case { const char* cabinet; const char* error; };
  const Case cases[] = {
      {"bad_signature.cab", "not_a_cabinet (offset 0)"},
      {"partial_nodata.cab", "corrupt_cabinet (offset 94, folder 0, entry 0)"},
      {"cve-2015-4470-mszip-over-read.cab", "unknown_version 0x8103 (offset 0)"},
      {"lzx-premature-matches.cab", "decoder_failed (offset 69, folder 0, entry 0)"},
      {"absent.cab", "cabinet_not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cabinet);
    Result r = run("-t " + corpus(c.cabinet));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pendrel-cab: " + corpus(c.cabinet) + ": " + c.error + "\n");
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
  Result alone = run("-t " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "pendrel-cab: " + dir + "/multi_basic_pt1.cab: cabinet_not_found\n");

  for (int i = 2; i <= 5; ++i) {
    std::string name = "multi_basic_pt" + std::to_string(i) + ".cab";
    fs::copy_file(corpus(name), dir + "/cabd_" + name);
  }
  Result r = run("-t " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(r.status, 0) << r.err;
  // test1.txt = parts 1-2, test2.txt = part 3, test3.txt = parts 4-5.
  auto md5 = [&](const std::string& text) {
    write_text(dir + "/m", text);
    std::FILE* p = popen(("md5sum " + dir + "/m").c_str(), "r");
    char hex[33] = {};
    EXPECT_EQ(std::fread(hex, 1, 32, p), 32u);
    pclose(p);
    return std::string(hex);
  };
  auto part = [](int n) { return "This is the data from cabinet part " + std::to_string(n) + ".\n"; };
  if (!have("md5sum")) GTEST_SKIP() << "md5sum is needed";
  EXPECT_EQ(r.out, md5(part(1) + part(2)) + "  test1.txt\n" + md5(part(3)) + "  test2.txt\n" +
                       md5(part(4) + part(5)) + "  test3.txt\n");
  Result list = run("-l " + dir + "/multi_basic_pt1.cab");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3);
}

}  // namespace
