// pendrel-cab's memory does not grow with the file it is given: the user's
// build (no sanitizer runtime to blur its figure) tests a small cabinet that
// lies in a large sparse file, at the start and behind a long run of other
// bytes, and its peak resident set stays small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"
#include "cabinet/md5.h"
#include "tests/native/tools/tool_paths.h"

namespace {

constexpr long peak_limit_kib = 16 * 1024;

struct Measured {
  int status;      // exit status, -1 when it did not exit
  long peak_kib;   // the child's peak resident set
  std::string out;
};

// Runs `program args...` with stdout into a file of the folder; its exit
// status, peak memory (from wait4) and output.
Measured run_measured(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder) {
  const std::string out_path = (folder / "stdout").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Measured m{-1, 0, {}};
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.peak_kib = usage.ru_maxrss;
  const std::vector<uint8_t> out = read_bytes(out_path);
  m.out.assign(out.begin(), out.end());
  return m;
}

// A cabinet of one MSZIP file and the -t line pendrel-cab prints for it.
std::vector<uint8_t> small_cabinet(std::string* line) {
  CabDescription description;
  description.folders.resize(1);
  description.folders[0].method = cab_method_mszip;
  CabFile file;
  file.name = "inner.txt";
  for (int i = 0; i < 100000; ++i) file.data.push_back(static_cast<uint8_t>("cabinet text\n"[i % 13]));
  description.files.push_back(file);
  CabSet set;
  EXPECT_EQ(cab_build(description, CabOptions{}, &set), 1) << set.error;
  Md5 md5;
  md5_start(&md5);
  md5_update(&md5, file.data.data(), file.data.size());
  uint8_t digest[16];
  char hex[33];
  md5_finish(&md5, digest);
  md5_hex(digest, hex);
  *line = std::string(hex) + "  inner.txt\n";
  return set.cabinets.empty() ? std::vector<uint8_t>{} : set.cabinets[0].bytes;
}

struct SparseCase {
  const char* what;
  uint64_t before;  // bytes (a hole) before the cabinet
  uint64_t after;   // bytes (a hole) behind it
};

TEST(PendrelCabMemory, StaysSmallWhateverTheFileSize) {
  std::string line;
  const std::vector<uint8_t> cabinet = small_cabinet(&line);
  ASSERT_FALSE(cabinet.empty());
  const std::filesystem::path folder = test_folder("cab-memory");
  const SparseCase cases[] = {
      // A set part or a cabinet with a large file behind its header: only
      // the header decides, the rest is not read to look for cabinets.
      {"a cabinet with a gigabyte behind it", 0, uint64_t{1} << 30},
      // A cabinet inside a program: looked for as the file streams by.
      {"a cabinet behind 256 MiB of other bytes", uint64_t{256} << 20, 4096},
  };
  for (const SparseCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = folder / "sparse.bin";
    std::filesystem::remove(path);
    {
      const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(handle, 0);
      ASSERT_EQ(pwrite(handle, cabinet.data(), cabinet.size(), static_cast<off_t>(c.before)),
                static_cast<ssize_t>(cabinet.size()));
      ASSERT_EQ(ftruncate(handle, static_cast<off_t>(c.before + cabinet.size() + c.after)), 0);
      close(handle);
    }
    const Measured m = run_measured(tools[1].user, {"-t", path.string()}, folder);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.out, line);
    EXPECT_LE(m.peak_kib, peak_limit_kib);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
