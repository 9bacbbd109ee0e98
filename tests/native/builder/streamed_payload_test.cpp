// The payload written as a stream: one cabinet of several folders,
// compressed in segments side by side, read back by the stub's cabinet
// reader and by cabextract as an independent oracle, the same bytes for
// every thread count; and pendrel-pack's options for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/cabinet_files.h"
#include "builder/cabwriter/cab_stream.h"
#include "builder/package_build.h"
#include "builder/package_description.h"
#include "test_util.h"

namespace {

// Text-like runs, repeats far apart (beyond one compression segment) and
// noise, so that matches reach across segment boundaries and frames fall
// back to uncompressed blocks.
std::vector<uint8_t> mixed_bytes(size_t size, uint32_t seed) {
  // The sequence of mt19937 is fixed by the C++ standard, and only % is applied to it, so a seed
  // gives the same bytes with every standard library.
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  const std::string words[] = {"setup ", "folder ", "cabinet ", "window ", "\r\n", "Pendrel ", "E8 call "};
  // Each round appends one kind of content, chosen at random, until there is enough; resize() then
  // cuts off the excess. A size of 0 never enters the loop and gives an empty file.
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
        // The copy starts more than 65536 bytes before the end and is 60000 long, so it stays
        // inside the data. With 70000 bytes or fewer this round adds nothing and the loop draws
        // again.
        if (out.size() > 70000) {
          size_t from = rng() % (out.size() - 65536);
          // Copied out first, because a vector must not be given a range of its own elements to
          // insert: growing would invalidate the iterators.
          std::vector<uint8_t> copy(out.begin() + long(from), out.begin() + long(from) + 60000);
          out.insert(out.end(), copy.begin(), copy.end());
        }
        break;
      default:
        // 0xE8 with a four-byte operand is the x86 call that LZX's E8 translation looks for.
        // Operand bytes from 0 to 2 keep this part compressible.
        out.push_back(0xE8);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(rng() % 3));
    }
  }
  out.resize(size);
  return out;
}

// `folder_size` is a threshold and not a maximum: stream_cabinet() starts a new folder only once
// the current one has reached it.
struct StreamCase {
  const char* compression;
  std::vector<size_t> sizes;  // entry sizes
  uint64_t folder_size;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter, so it has to
// stay in the namespace of StreamCase.
void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.compression << ", " << c.sizes.size() << " files, folders of " << c.folder_size;
}

// The cabinet of `files` written by cab_write_stream with `threads`.
std::vector<uint8_t> stream_cabinet(const std::vector<CabFile>& files, const StreamCase& c, int threads,
                                    const std::filesystem::path& path) {
  CabFolder settings;
  std::string error;
  // EXPECT and not ASSERT throughout this function: the fatal macros contain a plain return and
  // work only in functions that return void.
  EXPECT_EQ(folder_options(c.compression, &settings, &error), 1) << error;
  std::vector<CabFile> entries;
  uint64_t in_folder = 0;
  uint16_t folder = 0;
  for (const CabFile& f : files) {
    // Tested before the file is added, so a file is never split between folders and a folder may
    // grow past the threshold. With sizes 70000, 0, 32768 and a threshold of 40000, the first file
    // fills folder 0, the empty one opens folder 1 and the last joins it.
    if (in_folder >= c.folder_size) ++folder, in_folder = 0;
    // The entry carries only the length in streamed_size and leaves its data empty; the content
    // reaches the writer through the `read` callback alone.
    entries.push_back(CabFile{.name = f.name, .date = f.date, .time = f.time, .attributes = f.attributes,
                              .folder = folder, .streamed_size = f.data.size()});
    in_folder += f.data.size();
  }
  std::vector<CabFolder> folders(size_t(folder) + 1, settings);
  // Entries were added one for each file and in the same order, so the writer's index is also the
  // index into `files`. Returning 1 reports success.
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
  // Closed before the file is read back, since the last bytes may still sit in the stream's
  // buffer.
  std::fclose(out);
  std::vector<uint8_t> bytes = read_bytes(path);
  EXPECT_EQ(bytes.size(), size);
  return bytes;
}

// No shared state, only the parameter. The plain TESTs below use the same suite name without this
// fixture; the Methods/ prefix of the instantiation keeps the two suites apart.
class StreamedCabinet : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedCabinet, ReadsBackTheSameForEveryThreadCount) {
  const StreamCase& c = GetParam();
  std::vector<CabFile> files;
  // The seed differs for each file, so two files never start with the same content and a mix-up of
  // their data would be seen.
  for (size_t i = 0; i < c.sizes.size(); ++i)
    files.push_back(CabFile{"dir\\file" + std::to_string(i) + ".bin", mixed_bytes(c.sizes[i], uint32_t(i + 1)),
                                0x5A21, 0x6000, 0x20});
  // The name keeps the cases out of each other's folders. The first letter of the method goes in
  // as its character code, and it is needed: the lzx:16 and quantum cases both have two files and
  // a folder size of 1 << 30.
  std::filesystem::path folder = test_folder(std::string("stream-") + std::to_string(c.sizes.size()) + "-" +
                                             std::to_string(c.compression[0]) + std::to_string(c.folder_size));
  std::vector<uint8_t> one = stream_cabinet(files, c, 1, folder / "one.cab");
  // The run with one thread is the reference. With three, segments may finish in a different
  // order, which must not show in the output.
  std::vector<uint8_t> three = stream_cabinet(files, c, 3, folder / "three.cab");
  EXPECT_TRUE(one == three) << "the thread count changed the cabinet";

  std::vector<CabFile> back;
  std::string error;
  ASSERT_EQ(read_cabinet(three, &back, &error), 1) << error;
  // Fatal, because the loop below indexes `back` by the positions in `files`.
  ASSERT_EQ(back.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(back[i].name, files[i].name);
    EXPECT_TRUE(back[i].data == files[i].data) << files[i].name;
  }
  // -t unpacks and checks without writing the files. cabextract has to be installed; without it
  // the status isn't 0 and the test fails.
  CommandResult oracle = run_command("cabextract -t " + (folder / "three.cab").string());
  EXPECT_EQ(oracle.status, 0) << oracle.output;
}

// A folder size of 1 << 30 keeps all of a case's files in one folder. In the stored case, 70000
// bytes end in a partial frame (2 x 32768 + 4464) and 32768 is exactly one full frame. Tests are
// named by index, since GoogleTest allows no ':' or '/' in a name; append new cases to keep the
// existing names.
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
  std::vector<CabFile> entries{CabFile{.name = "a.bin", .streamed_size = 5u << 20}};
  auto read = [](size_t, uint64_t offset, uint8_t* buffer, size_t count) {
    std::fill(buffer, buffer + count, uint8_t(offset));
    // Reads that start below 3 MiB succeed and later ones fail, so in an entry of 5 MiB the error
    // comes after data has already been accepted. With two threads the writer still has to finish
    // its workers and return.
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
  // The callback can only return 0, without a reason, so the message is the writer's own.
  EXPECT_EQ(error, "cannot read the folder's data");
}

// A cabinet that passes its limit is given up as soon as it does, not
// after the whole payload went through the compressor.
TEST(StreamedCabinet, PassingTheLargestSizeStopsAtOnce) {
  std::vector<CabFolder> folders(1);  // stored
  std::vector<CabFile> entries{CabFile{.name = "a.bin", .streamed_size = 8u << 20}};
  uint64_t read = 0;
  // Counts what the writer asks for, which is how the test tells stopping early from stopping at
  // the end.
  auto reader = [&](size_t, uint64_t, uint8_t* buffer, size_t count) {
    std::fill(buffer, buffer + count, uint8_t(7));
    read += count;
    return 1;
  };
  std::filesystem::path path = test_folder("stream-limit") / "a.cab";
  std::FILE* out = std::fopen(path.c_str(), "w+b");
  StreamOptions options;
  options.max_size = 1u << 20;
  uint64_t size = 0;
  std::string error;
  // Passing the limit is -1, apart from the 0 of other failures, so a caller can tell the two
  // cases apart.
  EXPECT_EQ(cab_write_stream(folders, entries, reader, options, out, &size, &error), -1);
  std::fclose(out);
  EXPECT_EQ(error, "the cabinet passes 1048576 bytes");
  // Some reading ahead is allowed, up to twice the limit of 1 MiB. A writer that went through the
  // whole payload would have read 8 MiB.
  EXPECT_LE(read, 2u << 20) << "the reading went on past the limit";
  // Measured after fclose, when everything buffered has been written: the file itself must not
  // pass the limit either.
  EXPECT_LE(std::filesystem::file_size(path), 1u << 20);
}

// ---- pendrel-pack --------------------------------------------------------

// The Windows build's stub, when this build makes one ("" otherwise).
#if defined(PENDREL_STUB)
const std::string stub = PENDREL_STUB;
#else
// Tests that need a real stub check for the empty string first and skip.
const std::string stub;
#endif

// The options stand between the output path and the description's path, so an option at the end
// that lacks its value takes the path of package.json for it.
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
    // Both runs write the same setup.exe, so its bytes are kept in memory before the next run
    // replaces them.
    outputs.push_back(read_bytes(folder / "setup.exe"));
  }
  EXPECT_TRUE(outputs[0] == outputs[1]);
  // The cabinet tool is given the program itself, so it has to find the embedded cabinet and
  // unpack it from there.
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
    // script's -e passes on the exit status of the command, without which a failed run would look
    // like success. The redirection inside the quotes drops the tool's standard output, leaving
    // only standard error on the pseudo-terminal. The folder's path must not contain a single
    // quote.
    return run_command("script -qec '" + pack_command(folder, options) + " >/dev/null' /dev/null");
  };
  CommandResult shown = on_terminal("");
  EXPECT_EQ(shown.status, 0) << shown.output;
  // The state at the end of the run: the payload's 300000 bytes appear as 0.3 MB, both as done and
  // as total.
  EXPECT_NE(shown.output.find("pendrel-pack: 0.3 of 0.3 MB, "), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find(" left"), std::string::npos) << shown.output;
  CommandResult quiet = on_terminal("--quiet");
  EXPECT_EQ(quiet.status, 0) << quiet.output;
  EXPECT_EQ(quiet.output, "");
}

// The package of the description as the builder makes it in memory.
void build_in_memory(const std::string& text, const std::filesystem::path& folder, std::vector<uint8_t>* program,
                     std::vector<SideFile>* side_files) {
  PackageModel model;
  std::string error;
  ASSERT_EQ(read_package_description(text, folder.string(), &model, &error), 1) << error;
  // Uses the same stub file that pack_command() passes with --stub; otherwise the two programs
  // could not be equal byte for byte. The side files are what the package leaves outside the
  // program.
  ASSERT_EQ(build_package(model, read_bytes(stub), program, &error, side_files), 1) << error;
}

// A cabinet set beside the program streams into its files: the program and
// the cabinets are the bytes the builder makes in memory, at every thread
// count, and no temporary or spill file stays.
TEST(PackCommand, ACabinetSetStreamsTheBytesTheBuilderMakesInMemory) {
  if (stub.empty() || !std::filesystem::exists(stub)) GTEST_SKIP() << "no stub built";
  std::filesystem::path folder = test_folder("pack-set");
  std::filesystem::create_directories(folder / "payload" / "sub");
  // 700000 and 1300000 are larger than the set_size of 300000, while the empty file and the one of
  // 5 bytes are the small edge cases.
  const size_t sizes[] = {700000, 0, 90000, 1300000, 5};
  for (size_t i = 0; i < 5; ++i)
    write_bytes(folder / "payload" / "sub" / ("f" + std::to_string(i)), mixed_bytes(sizes[i], uint32_t(i)));
  for (const char* compression : {"mszip/6", "lzx:16/1"}) {
    SCOPED_TRACE(compression);
    const std::string text = std::string(R"({"payload": {"folder": "payload", "embed": false, "set_size": 300000, )") +
                             R"("compression": ")" + compression + "\"}}";
    write_text(folder / "package.json", text);
    std::vector<uint8_t> program;
    std::vector<SideFile> cabinets;
    ASSERT_NO_FATAL_FAILURE(build_in_memory(text, folder, &program, &cabinets));
    // Makes sure that the payload really was split into a set; with a single cabinet the
    // comparisons below would say little.
    ASSERT_GT(cabinets.size(), 3u);
    for (const char* options : {"--threads 1", "--threads 4"}) {
      SCOPED_TRACE(options);
      // Clears the cabinets of the run before. Otherwise an old file could stand in for one that
      // was not written, or a longer set could leave extras that upset the count below.
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".cab") std::filesystem::remove(entry.path());
      CommandResult r = run_command(pack_command(folder, options));
      ASSERT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(read_bytes(folder / "setup.exe") == program);
      for (const SideFile& cabinet : cabinets)
        EXPECT_TRUE(read_bytes(folder / cabinet.path) == cabinet.data) << cabinet.path;
      size_t files = 0;
      // is_regular_file() adds 1 or 0, so the payload folder is not counted.
      for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
      EXPECT_EQ(files, cabinets.size() + 2) << "setup.exe, package.json and the cabinets, nothing else";
    }
  }
}

// Volume folders beside a streamed payload: the files are copied from the
// payload folder (or written from the description) as the builder in memory
// writes them.
TEST(PackCommand, VolumeFoldersBesideAStreamedPayloadHoldTheBuildersFiles) {
  if (stub.empty() || !std::filesystem::exists(stub)) GTEST_SKIP() << "no stub built";
  std::filesystem::path folder = test_folder("pack-volumes");
  std::filesystem::create_directories(folder / "payload" / "sub");
  write_bytes(folder / "payload" / "one.bin", mixed_bytes(200000, 3));
  write_bytes(folder / "payload" / "sub" / "two.bin", mixed_bytes(1000, 4));
  // Three volumes, the middle one empty, so the file of the third must not slide into the second's
  // place. held.txt exists only in the description, while the other two files lie in the payload
  // folder, which covers both sources.
  const std::string text = R"({"lists": {"volume_file_lists": [["\\one.bin", "\\held.txt"], [], ["\\sub\\two.bin"]]},
                               "payload": {"folder": "payload", "embed": false, "volume_folders": true,
                                           "files": [{"name": "held.txt", "data": {"text": "held in the description"}}]}})";
  write_text(folder / "package.json", text);
  std::vector<uint8_t> program;
  std::vector<SideFile> side_files;
  ASSERT_NO_FATAL_FAILURE(build_in_memory(text, folder, &program, &side_files));
  ASSERT_EQ(side_files.size(), 4u);  // the cabinet and three volume files
  CommandResult r = run_command(pack_command(folder, "--threads 2"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(read_bytes(folder / "setup.exe") == program);
  for (const SideFile& side : side_files) EXPECT_TRUE(read_bytes(folder / side.path) == side.data) << side.path;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

// A stored payload larger than a program can carry is refused before any of
// it is read or written (a sparse file: its size costs no disk).
TEST(PackCommand, AStoredPayloadPastTheEmbeddingLimitIsRefusedBeforeItIsRead) {
  std::filesystem::path folder = test_folder("pack-too-large");
  std::filesystem::create_directories(folder / "payload");
  write_bytes(folder / "payload" / "small.bin", mixed_bytes(1000, 1));
  { std::ofstream(folder / "payload" / "large.bin"); }
  // This file alone is as large as the limit, and the 1000 bytes of small.bin push the sum past
  // it: 2044723200 + 1000 = 2044724200, the number in the message.
  std::filesystem::resize_file(folder / "payload" / "large.bin", max_embedded_cabinet);
  // Without compression the cabinet's data is as large as the files, so the sum is known from
  // their sizes before any of them is opened.
  write_text(folder / "package.json", R"({"payload": {"folder": "payload", "compression": "none"}})");
  CommandResult r = run_command(pack_command(folder, ""));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("payload: the cabinet would hold 2044724200 bytes stored, more than the 2044723200 bytes a "
                          "32-bit setup program can carry inside itself"),
            std::string::npos)
      << r.output;
  size_t files = 0;
  // Neither a setup.exe nor a temporary file may exist after the refusal; the payload folder is
  // not a regular file and doesn't count.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "only package.json";
}

TEST(PackCommand, BadThreadAndFolderSizeValuesAreCommandLineErrors) {
  std::filesystem::path folder = test_folder("pack-bad-options");
  write_text(folder / "package.json", "{}");
  // 4294967296 is 2^32, one more than 32 bits can hold. The bare --threads at the end takes the
  // path of package.json as its value, which is not a number.
  for (const char* options : {"--threads 0", "--threads x", "--folder-size 0", "--folder-size 4294967296", "--threads"}) {
    CommandResult r = run_command(pack_command(folder, options));
    // Exactly 2, the status for a wrong command line; the refusal of a payload in the test above
    // only has to be other than 0.
    EXPECT_EQ(r.status, 2) << options << ": " << r.output;
  }
}

}  // namespace
