// The payload written as a stream: one cabinet of several folders,
// compressed in segments side by side, read back by the stub's cabinet
// reader and by cabextract as an independent oracle, the same bytes for
// every thread count; and pendrel-pack's options for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "builder/cabinet_files.h"
#include "builder/cabwriter/cab_stream.h"
#include "builder/package_build.h"
#include "test_util.h"

namespace {

// Text-like runs, repeats far apart (beyond one compression segment) and
// noise, so that matches reach across segment boundaries and frames fall
// back to uncompressed blocks.
std::vector<uint8_t> mixed_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  const std::string words[] = {"setup ", "folder ", "cabinet ", "window ", "\r\n", "Pendrel ", "E8 call "};
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 200; ++i) {
          const std::string& word = words[rng() % 7];
          out.insert(out.end(), word.begin(), word.end());
        }
        break;
      case 1:
        for (int i = 0; i < 3000; ++i) out.push_back(uint8_t(rng()));
        break;
      case 2:
        if (out.size() > 70000) {
          size_t from = rng() % (out.size() - 65536);
          std::vector<uint8_t> copy(out.begin() + long(from), out.begin() + long(from) + 60000);
          out.insert(out.end(), copy.begin(), copy.end());
        }
        break;
      default:
        out.push_back(0xE8);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(rng() % 3));
    }
  }
  out.resize(size);
  return out;
}

struct StreamCase {
  const char* compression;
  std::vector<size_t> sizes;  // entry sizes
  uint64_t folder_size;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.compression << ", " << c.sizes.size() << " files, folders of " << c.folder_size;
}

// The cabinet of `files` written by cab_write_stream with `threads`.
std::vector<uint8_t> stream_cabinet(const std::vector<CabinetFile>& files, const StreamCase& c, int threads,
                                    const std::filesystem::path& path) {
  CabFolder settings;
  std::string error;
  EXPECT_EQ(folder_options(c.compression, &settings, &error), 1) << error;
  std::vector<StreamEntry> entries;
  uint64_t in_folder = 0;
  uint16_t folder = 0;
  for (const CabinetFile& f : files) {
    if (in_folder >= c.folder_size) ++folder, in_folder = 0;
    entries.push_back(StreamEntry{f.name, f.data.size(), f.date, f.time, f.attributes, folder});
    in_folder += f.data.size();
  }
  std::vector<CabFolder> folders(size_t(folder) + 1, settings);
  auto read = [&](size_t index, uint64_t offset, uint8_t* buffer, size_t count) {
    std::copy(files[index].data.begin() + long(offset), files[index].data.begin() + long(offset + count), buffer);
    return 1;
  };
  StreamOptions options;
  options.set_id = 77;
  options.threads = threads;
  std::FILE* out = std::fopen(path.c_str(), "w+b");
  uint64_t size = 0;
  EXPECT_EQ(cab_write_stream(folders, entries, read, options, out, &size, &error), 1) << error;
  std::fclose(out);
  std::vector<uint8_t> bytes = read_bytes(path);
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

class StreamedCabinet : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedCabinet, ReadsBackTheSameForEveryThreadCount) {
  const StreamCase& c = GetParam();
  std::vector<CabinetFile> files;
  for (size_t i = 0; i < c.sizes.size(); ++i)
    files.push_back(CabinetFile{"dir\\file" + std::to_string(i) + ".bin", mixed_bytes(c.sizes[i], uint32_t(i + 1)),
                                0x5A21, 0x6000, 0x20});
  std::filesystem::path folder = test_folder(std::string("stream-") + std::to_string(c.sizes.size()) + "-" +
                                             std::to_string(c.compression[0]) + std::to_string(c.folder_size));
  std::vector<uint8_t> one = stream_cabinet(files, c, 1, folder / "one.cab");
  std::vector<uint8_t> three = stream_cabinet(files, c, 3, folder / "three.cab");
  EXPECT_TRUE(one == three) << "the thread count changed the cabinet";

  std::vector<CabinetFile> back;
  std::string error;
  ASSERT_EQ(read_cabinet(three, &back, &error), 1) << error;
  ASSERT_EQ(back.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(back[i].name, files[i].name);
    EXPECT_TRUE(back[i].data == files[i].data) << files[i].name;
  }
  CommandResult oracle = run_command("cabextract -t " + (folder / "three.cab").string());
  EXPECT_EQ(oracle.status, 0) << oracle.output;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, StreamedCabinet,
    ::testing::Values(
        // LZX past several segments (4 MiB each), E8 translation, three folders.
        StreamCase{"lzx:21/1", {3 << 20, 0, 6 << 20, 1000, 2 << 20}, 5u << 20},
        StreamCase{"lzx:16/6", {1500000, 900000}, 1u << 30},
        // MSZIP past several runs (1 MiB each).
        StreamCase{"mszip/6", {2500000, 17, 0, 1200000}, 2u << 20},
        StreamCase{"none", {70000, 0, 32768}, 40000},
        StreamCase{"quantum:16/3", {300000, 5000}, 1u << 30}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return "case" + std::to_string(info.index); });

TEST(StreamedCabinet, AFailingReadEndsWithAnError) {
  std::vector<CabFolder> folders(1);
  folders[0].method = cab_method_lzx;
  std::vector<StreamEntry> entries{StreamEntry{"a.bin", 5u << 20, 0x5A21, 0x6000, 0x20, 0}};
  auto read = [](size_t, uint64_t offset, uint8_t* buffer, size_t count) {
    std::fill(buffer, buffer + count, uint8_t(offset));
    return offset < (3u << 20) ? 1 : 0;
  };
  std::filesystem::path path = test_folder("stream-fail") / "a.cab";
  std::FILE* out = std::fopen(path.c_str(), "w+b");
  StreamOptions options;
  options.threads = 2;
  uint64_t size = 0;
  std::string error;
  EXPECT_EQ(cab_write_stream(folders, entries, read, options, out, &size, &error), 0);
  std::fclose(out);
  EXPECT_EQ(error, "cannot read the folder's data");
}

// ---- pendrel-pack --------------------------------------------------------

// The Windows build's stub, when this build makes one ("" otherwise).
#if defined(PENDREL_STUB)
const std::string stub = PENDREL_STUB;
#else
const std::string stub;
#endif

std::string pack_command(const std::filesystem::path& folder, const std::string& options) {
  return std::string(PENDREL_PACK_TOOL) + " --stub " + stub + " -o " + (folder / "setup.exe").string() + " " +
         options + " " + (folder / "package.json").string();
}

TEST(PackCommand, ThreadsAndFolderSizeKeepAValidPackageAndTheThreadsChangeNoByte) {
  if (stub.empty() || !std::filesystem::exists(stub)) GTEST_SKIP() << "no stub built";
  std::filesystem::path folder = test_folder("pack-threads");
  std::filesystem::create_directories(folder / "payload" / "sub");
  for (int i = 0; i < 5; ++i) write_bytes(folder / "payload" / "sub" / ("f" + std::to_string(i)), mixed_bytes(700000, i));
  write_text(folder / "package.json", R"({"payload": {"folder": "payload", "piece_size": 1000000}})");
  std::vector<std::vector<uint8_t>> outputs;
  for (const char* options : {"--threads 1 --folder-size 1000000", "--threads 4 --folder-size 1000000"}) {
    CommandResult r = run_command(pack_command(folder, options));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "no progress line when standard error is not a terminal";
    outputs.push_back(read_bytes(folder / "setup.exe"));
  }
  EXPECT_TRUE(outputs[0] == outputs[1]);
  CommandResult listed = run_command(std::string(PENDREL_CAB_TOOL) + " -t " + (folder / "setup.exe").string());
  EXPECT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(listed.output.find("sub\\f4"), std::string::npos) << listed.output;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

// On a terminal (a pseudo-terminal made by script(1)) standard error shows
// the progress line, unless --quiet.
TEST(PackCommand, ProgressLineOnlyOnATerminalAndNotWithQuiet) {
  if (stub.empty() || !std::filesystem::exists(stub)) GTEST_SKIP() << "no stub built";
  if (run_command("command -v script").status != 0) GTEST_SKIP() << "no script(1)";
  std::filesystem::path folder = test_folder("pack-progress");
  std::filesystem::create_directories(folder / "payload");
  write_bytes(folder / "payload" / "a.bin", mixed_bytes(300000, 9));
  write_text(folder / "package.json", R"({"payload": {"folder": "payload", "compression": "mszip/1"}})");
  auto on_terminal = [&](const std::string& options) {
    return run_command("script -qec '" + pack_command(folder, options) + " >/dev/null' /dev/null");
  };
  CommandResult shown = on_terminal("");
  EXPECT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("pendrel-pack: 0.3 of 0.3 MB, "), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(" left"), std::string::npos) << shown.output;
  CommandResult quiet = on_terminal("--quiet");
  EXPECT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "");
}

TEST(PackCommand, BadThreadAndFolderSizeValuesAreCommandLineErrors) {
  std::filesystem::path folder = test_folder("pack-bad-options");
  write_text(folder / "package.json", "{}");
  for (const char* options : {"--threads 0", "--threads x", "--folder-size 0", "--folder-size 4294967296", "--threads"}) {
    CommandResult r = run_command(pack_command(folder, options));
    EXPECT_EQ(r.status, 2) << options << ": " << r.output;
  }
}

}  // namespace
