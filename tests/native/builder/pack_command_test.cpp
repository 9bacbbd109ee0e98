// pendrel-pack as a command: building the sample package, reproducibility,
// payload pieces, listings, and refusing bad input without writing anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/message_table.h"
#include "base/package_resources.h"
#include "base/setup_data.h"
#include "builder/package_build.h"
#include "builder/pe_resources.h"
#include "tests/native/builder/pack_tool.h"
#include "tests/native/builder/test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs the pack tool as a separate process and checks its exit status, its output and the files it
// leaves. pack_sample builds the sample description, and its extra options let a test change the
// piece size, write the setup data out or put raw setup data in its place. The programs built are
// judged through the tool's own --list and, in some tests, through other readers: the builder's
// resource functions, cabextract and, where configured, wrestool. Each test has a scratch folder
// of its own, so exact folder contents can be compared.
const std::string sample = std::string(PENDREL_SOURCE_DIR) + "/samples/sample/package.json";

// The result is returned unchecked, since a caller may want the run to fail, as with a raw setup
// data file that does not exist.
CommandResult pack_sample(const fs::path& out, const std::string& extra = "") {
  return run_command(pack + " --stub " + stub + " -o " + out.string() + " " + extra + " " + sample);
}

// A setup data file of empty blocks and a zero settings record, with no
// string table after it.
std::vector<uint8_t> setup_data_without_string_table() {
  // Four zero bytes per block are enough, as an empty block has nothing after them. The file has
  // to end exactly after the settings record, so the size is computed from the two constants.
  return std::vector<uint8_t>(4 * data_block_count + settings_record_size, 0);
}

// The start of a message's line in a listing.
std::string message_line(int index) {
  return "message " + std::to_string(index) + " " + message_names[index];
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator gives its entries in no set order, so they are sorted before a test
  // compares them with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PackCommand, SamplePackageBuildsListsAndIsReproducible) {
  NEED_STUB();
  fs::path folder = test_folder("pack-sample");
  CommandResult first = pack_sample(folder / "a.exe", "--setup-data " + (folder / "a.dat").string());
  ASSERT_EQ(first.status, 0) << first.output;
  CommandResult second = pack_sample(folder / "b.exe");
  ASSERT_EQ(second.status, 0) << second.output;
  // Only the first run also wrote the setup data, so equal bytes show both that builds repeat and
  // that --setup-data leaves the program unchanged.
  EXPECT_EQ(read_bytes(folder / "a.exe"), read_bytes(folder / "b.exe"));
  // The list is exact, so a temporary file left behind fails the test too.
  EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"a.dat", "a.exe", "b.exe"}));

  CommandResult listing = run_command(pack + " --list " + (folder / "a.exe").string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::vector<std::string> wanted = {
      "setting silent_install = 1\n", "file \"bin\\\\sample.dll\" 7264 bytes\n",
      "slot product_name = \"Sample Product\"\n", "slot legal_notice = \"\\xA9 2026 Sample Company\"\n",
      // Left out of the description: the builder's texts, marked as such;
      // message 13, which no run shows, stays silent.
      message_line(message_file_exists_read_only) + ": title \"Sample Product - Request\" (default), text \"The file",
      message_line(message_shortcut_failed) + ": title \"Sample Product - Error\" (default)",
      message_line(message_13) + " (suppressed) (not used)",
      // Each part on its own: a given text that is not the default is not marked.
      message_line(message_file_exists) +
          ": title \"Sample Product - Request\" (default), text \"The file indicated below already exists.\"\n",
      "slot caption_ok = \"OK\" (default)\n", "payload folder 0: type 1 MSZIP (mszip), ",
      "list cabinet_names[0] = \"pendrel1.cab\"\n", "file \"docs\\\\readme.txt\" 16 bytes\n", "block registry_block: "};
  for (const std::string& want : wanted)
    EXPECT_NE(listing.output.find(want), std::string::npos) << want << "\n" << listing.output;
  // The split of the program's bytes adds up to its size.
  const size_t split = listing.output.find("bytes: ");
  ASSERT_NE(split, std::string::npos) << listing.output;
  unsigned long long total = 0, code = 0, resources = 0, data = 0, payload = 0;
  ASSERT_EQ(std::sscanf(listing.output.c_str() + split, "bytes: %llu = stub code %llu + resources %llu + setup data %llu + payload %llu",
                        &total, &code, &resources, &data, &payload), 5) << listing.output;
  EXPECT_EQ(total, read_bytes(folder / "a.exe").size());
  EXPECT_EQ(code + resources + data + payload, total);
  EXPECT_GT(data, 0u);
  EXPECT_GT(payload, 0u);
  // The bare setup data file lists the same settings and slots.
  CommandResult data_listing = run_command(pack + " --list " + (folder / "a.dat").string());
  ASSERT_EQ(data_listing.status, 0) << data_listing.output;
  // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
  EXPECT_EQ(listing.output.rfind(data_listing.output, 0), 0u) << "the program's listing starts with the data's";
#if defined(PENDREL_WRESTOOL)
  CommandResult wres = run_command(std::string(PENDREL_WRESTOOL) + " -l " + (folder / "a.exe").string());
  EXPECT_NE(wres.output.find(wrestool_entry(setup_data_resource)), std::string::npos) << wres.output;
  EXPECT_NE(wres.output.find(wrestool_entry(payload_piece_name(1))), std::string::npos) << wres.output;
#endif
}

TEST(PackCommand, PayloadIsCutIntoPiecesThatJoinIntoOneCabinet) {
  NEED_STUB();
  fs::path folder = test_folder("pack-pieces");
  // 40 bytes hold little more than the 36-byte cabinet header, so the payload is sure to be split
  // and no piece is of use alone.
  CommandResult built = pack_sample(folder / "setup.exe", "--piece-size 40");
  ASSERT_EQ(built.status, 0) << built.output;
  std::vector<Resource> resources;
  std::string error;
  ASSERT_EQ(read_pe_resources(read_bytes(folder / "setup.exe"), &resources, &error), 1) << error;
  std::vector<uint8_t> joined;
  int pieces = 0;
  // Pieces are numbered from 1 without gaps: the loop asks for pieces + 1 and ends at the first
  // name not found. Afterwards pieces is their count and joined holds their bytes in order.
  while (const Resource* r = find_resource(resources, resource_string(payload_piece_name(pieces + 1)),
                                           resource_id(package_resource_name))) {
    EXPECT_LE(r->data.size(), 40u);
    joined.insert(joined.end(), r->data.begin(), r->data.end());
    ++pieces;
  }
  EXPECT_GT(pieces, 3);
  CommandResult listing = run_command(pack + " --list " + (folder / "setup.exe").string());
  EXPECT_NE(listing.output.find("payload: " + std::to_string(pieces) + " piece(s)"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("file \"app.txt\" 33 bytes"), std::string::npos) << listing.output;
  write_bytes(folder / "pendrel1.cab", joined);
  CommandResult peer = run_command("cabextract -t " + (folder / "pendrel1.cab").string());
  // The shell's own "not found" message tells that cabextract is missing. The checks above have
  // already run by then, so the skip loses only the second opinion.
  if (peer.output.find("not found") != std::string::npos) GTEST_SKIP() << "cabextract is not installed";
  EXPECT_EQ(peer.status, 0) << peer.output;
  // cabextract shows the cabinet's backslashes as forward slashes, so the name differs from the
  // one in the listing.
  EXPECT_NE(peer.output.find("docs/readme.txt"), std::string::npos) << peer.output;
}

struct BadRun {
  const char* what;
  std::string description;  // written to package.json; empty: use the arguments only
  std::string arguments;
  int status;
  const char* message;
};

TEST(PackCommand, BadInputEndsWithAMessageAndNothingWritten) {
  NEED_STUB();
  fs::path folder = test_folder("pack-bad");
  // Known content in the output file lets the loop notice a failed run that truncates or replaces
  // it.
  write_text(folder / "keep.exe", "existing output");
  // Status 2 goes with the usage text, 1 with the other refusals. The broken JSON is 14 characters
  // long, so the error is at column 15, just past its end. The last row writes no package.json and
  // relies on an earlier row for the one the folder check expects.
  const BadRun runs[] = {
      {"unknown setting", "{\"settings\": {\"bogus\": 1}}", "-o keep.exe", 1, "package.json: /settings/bogus: unknown setting"},
      {"syntax error", "{\"settings\": {", "-o keep.exe", 1, "package.json: line 1, column 15"},
      {"missing payload folder", "{\"payload\": {\"folder\": \"nowhere\"}}", "-o keep.exe", 1, "/payload/folder: not a folder"},
      {"stub that is no program", "{}", "-o keep.exe --stub package.json", 1, "stub: not an executable"},
      {"no output named", "{}", "", 1, "nothing to write"},
      {"no description", "", "-o keep.exe", 2, "usage:"},
  };
  for (const BadRun& run : runs) {
    SCOPED_TRACE(run.what);
    if (!run.description.empty()) write_text(folder / "package.json", run.description);
    std::string args = run.arguments;
    // The stub is added unless the row names its own. A row without arguments stays bare, as it
    // tests a run that names no output.
    if (args.find("--stub") == std::string::npos && !args.empty()) args += " --stub " + stub;
    // The command runs inside the folder, so that the relative names resolve and the messages
    // begin with plain package.json.
    std::string command = "cd " + folder.string() + " && " + pack + " " + args + (run.description.empty() ? "" : " package.json");
    CommandResult r = run_command(command);
    EXPECT_EQ(r.status, run.status) << r.output;
    EXPECT_NE(r.output.find(run.message), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(folder / "keep.exe"), std::vector<uint8_t>({'e', 'x', 'i', 's', 't', 'i', 'n', 'g', ' ', 'o', 'u', 't', 'p', 'u', 't'}));
    EXPECT_EQ(folder_entries(folder), (std::vector<std::string>{"keep.exe", "package.json"}));
  }
}

TEST(PackCommand, ListingRefusesProgramsThatWouldFailToLoad) {
  NEED_STUB();
  fs::path folder = test_folder("pack-list-bad");
  CommandResult plain = run_command(pack + " --list " + stub);
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.output.find(std::string("no ") + setup_data_resource + " resource"), std::string::npos) << plain.output;
  // A setup data file that ends right after the settings record.
  write_bytes(folder / "short.dat", setup_data_without_string_table());
  CommandResult short_data = run_command(pack + " --list " + (folder / "short.dat").string());
  EXPECT_EQ(short_data.status, 1);
  EXPECT_NE(short_data.output.find("does not load"), std::string::npos) << short_data.output;
}

TEST(PackCommand, RawSetupDataReplacesTheDescriptionsData) {
  NEED_STUB();
  fs::path folder = test_folder("pack-raw");
  // Damaged on purpose: the string table is missing.
  write_bytes(folder / "raw.dat", setup_data_without_string_table());
  // The raw bytes go in as they are: the build succeeds although the string table is missing, and
  // the refusal comes only when the program is listed.
  CommandResult built = pack_sample(folder / "raw.exe", "--raw-setup-data " + (folder / "raw.dat").string());
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult listing = run_command(pack + " --list " + (folder / "raw.exe").string());
  EXPECT_EQ(listing.status, 1);
  EXPECT_NE(listing.output.find("does not load"), std::string::npos) << listing.output;
  CommandResult missing = pack_sample(folder / "none.exe", "--raw-setup-data " + (folder / "nothing.dat").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(folder / "none.exe"));
}

TEST(PackCommand, RealStubTakesThePackage) {
#if !defined(PENDREL_STUB)
  GTEST_SKIP() << "the Windows build is off";
#else
  // PENDREL_STUB is a path fixed when the tests were compiled, so whether the stub exists has to
  // be checked at run time.
  if (!fs::exists(PENDREL_STUB)) GTEST_SKIP() << "the stub is not built yet: " << PENDREL_STUB;
  fs::path folder = test_folder("pack-real-stub");
  // pack_sample does not fit here, because it passes the other stub.
  CommandResult built =
      run_command(pack + " --stub " + PENDREL_STUB + " -o " + (folder / "setup.exe").string() + " " + sample);
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult listing = run_command(pack + " --list " + (folder / "setup.exe").string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Resource type 24 is the Windows manifest type and 1 is its id; the language number is left
  // open.
  EXPECT_NE(listing.output.find("resource 24 1 language"), std::string::npos) << "the stub's manifest is kept\n" << listing.output;
  EXPECT_NE(listing.output.find(", Pendrel's own pendrel-uninstall.exe "), std::string::npos)
      << "the uninstaller built beside the stub is told as the builder's own\n" << listing.output;
#endif
}

}  // namespace
