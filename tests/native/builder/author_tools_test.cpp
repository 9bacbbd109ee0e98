// pendrel-pack as package authors use it: --list takes every list apart and
// says plainly what is not a package, the stub shipped with the tool is
// the default, and SOURCE_DATE_EPOCH makes two checkouts give one package.
#include <gtest/gtest.h>

#include <string>

#include "base/package_resources.h"
#include "builder/cabinet_files.h"
#include "builder/package_build.h"
#include "builder/pe_resources.h"
#include "cabinet/byte_order.h"
#include "tests/native/builder/pack_tool.h"
#include "tests/native/builder/test_util.h"

namespace fs = std::filesystem;

namespace {

// Runs the pack tool as a command and judges it by exit status, printed text and the bytes it
// writes. A typical test prepares a description in a scratch folder, builds a program or a bare
// setup data file from it, then runs --list on the result and searches the output for exact
// fragments. The epoch test also opens the program itself, from its resources down to the cabinet
// in the first payload piece. The sample folder is only read: expect_listed writes its program
// beside the description, so its callers pass one in a scratch folder.
const fs::path sample_folder = fs::path(PENDREL_SOURCE_DIR) / "samples" / "sample";

// Packs `description` (without a warning) and lists the package; every line
// of `wanted` is in the listing.
void expect_listed(const fs::path& description, std::initializer_list<const char*> wanted) {
  const fs::path exe = description.parent_path() / "listed.exe";
  CommandResult built = run_command(pack + " --stub " + stub + " -o " + exe.string() + " " + description.string());
  // ASSERT leaves only this helper, not the calling test, so steps added after a call to it would
  // still run without a listing.
  ASSERT_EQ(built.status, 0) << built.output;
  EXPECT_EQ(built.output, "");
  CommandResult listing = run_command(pack + " --list " + exe.string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Each search starts at the top of the listing, so the order of the fragments is not checked; a
  // fragment that spans two lines does pin those lines together.
  for (const char* want : wanted) EXPECT_NE(listing.output.find(want), std::string::npos) << want << "\n" << listing.output;
}

TEST(AuthorTools, ListingTakesEveryListApart) {
  NEED_STUB();
  fs::path folder = test_folder("author-list");
  fs::copy(sample_folder, folder, fs::copy_options::recursive);
  expect_listed(folder / "package.json", {
      "setting replace_mode = 2 (keep_if_newer)\n",
      "  file row 0: source \"\\\\app.txt\", destination \"<InstallFolder>\\\\app.txt\"\n",
      "  file row 1: source \"\\\\bin\\\\sample.dll\", destination \"<InstallFolder>\\\\bin\\\\sample.dll\", shared\n",
      "  file row 5: folder \"<InstallFolder>\\\\logs\"\n",
      ("  registry row 0: key \"HKEY_CURRENT_USER\\\\Software\\\\Sample Company\\\\Sample Product\", value \"Flags\", "
       "Binary/Hex \"0A FF 10\"\n"),
      ("  registry row 1: key \"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
       "Sample Product\", value \"DisplayName\", String \"Sample Product\"\n"),
      ("uninstaller entry: key \"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
       "Sample Product\"\n  DisplayName = String \"Sample Product\"\n"),
      "  shortcut \"Sample Product\" -> \"<InstallFolder>\\\\app.txt\", show normal\n",
      "  ini \"[Settings]\"\n",
      "  ini \"InstallFolder=<InstallFolder>\"\n",
      "  ini \"Obsolete=\"\n",
  });
}

TEST(AuthorTools, ListingTakesTheOtherListsApart) {
  fs::path folder = test_folder("author-list-others");
  write_text(folder / "package.json", R"j({"settings": {"payload_source": "cabinets"}, "lists": {
      "com_server_files": [{"source": "\\a.dll", "is_64bit": true}, {"source": "\\b.dll"}],
      "carry_over_list": [{"file": "a.ini"}, {"folder": "data"}],
      "path_folders": ["<InstallFolder>", "<InstallFolder>\\bin"],
      "taskbar_pins": [{"path": "<InstallFolder>\\app.exe"}],
      "service_files": [{"source": "\\svc.exe", "service_name": "Svc", "display_name": "The Service", "start_type": "demand"}]}})j");
  // Only --setup-data is asked for, with no -o, so no stub takes part and the test does without
  // NEED_STUB.
  CommandResult built = run_command(pack + " --setup-data " + (folder / "s.dat").string() + " " + (folder / "package.json").string());
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult listing = run_command(pack + " --list " + (folder / "s.dat").string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Several fragments pair a stored form with its reading: in "0;a.ini|1;data|" a row ends at '|',
  // and the number before ';' is 0 for the file and 1 for the folder. The start_type "demand"
  // comes out as start 3, the Windows value for a demand start.
  const char* const wanted[] = {
      "  Path folder \"<InstallFolder>\"\n  Path folder \"<InstallFolder>\\\\bin\"\n",
      "slot carry_over_list = \"0;a.ini|1;data|\"\n  file \"a.ini\"\n  folder \"data\"\n",
      "  service \"Svc\" (\"The Service\") of \"\\\\svc.exe\", type 0x10, start 3, errors 0\n",
      "list taskbar_pins[0] = \";<InstallFolder>\\\\app.exe;\"\n  pin \"<InstallFolder>\\\\app.exe\"\n",
      "  COM server \"\\\\a.dll\", 64-bit\n  COM server \"\\\\b.dll\"\n",
  };
  for (const char* want : wanted) EXPECT_NE(listing.output.find(want), std::string::npos) << want << "\n" << listing.output;
  // Without group rows the stub never reads the group name: none is listed.
  EXPECT_EQ(listing.output.find("program_group_name"), std::string::npos) << listing.output;
}

// A count set far above its list (a damaged or hostile package) reads empty
// rows past the string table: the listing says so once and stays small.
TEST(AuthorTools, ListingStopsWhereACountRunsPastTheStringTable) {
  fs::path folder = test_folder("author-list-count");
  // The list has one pin but the count says 100000, so only row 0 has a string behind it.
  write_text(folder / "package.json", R"j({"settings": {"payload_source": "cabinets", "taskbar_pin_count": 100000},
      "lists": {"taskbar_pins": [{"path": "<InstallFolder>\\app.exe"}]}})j");
  CommandResult built = run_command(pack + " --setup-data " + (folder / "s.dat").string() + " " + (folder / "package.json").string());
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult listing = run_command(pack + " --list " + (folder / "s.dat").string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  EXPECT_NE(listing.output.find("list taskbar_pins[0] = \";<InstallFolder>\\\\app.exe;\"\n  pin "), std::string::npos)
      << listing.output;
  EXPECT_NE(listing.output.find("]: past the end of the string table (empty)\n"), std::string::npos) << listing.output;
  // A single byte for each of the 100000 claimed rows would already break this bound, so a listing
  // with a line per row fails.
  EXPECT_LT(listing.output.size(), 100000u);
}

TEST(AuthorTools, ListingSaysWhatIsNotAPackage) {
  NEED_STUB();
  struct NotAPackage {
    std::string file;
    const char* message;
  };
  const NotAPackage cases[] = {
      {(sample_folder / "package.json").string(), "not a setup program (no \"MZ\" header)"},
      {stub, "a Windows program, but not a setup package"},
  };
  for (const NotAPackage& c : cases) {
    SCOPED_TRACE(c.file);
    CommandResult listing = run_command(pack + " --list " + c.file);
    EXPECT_EQ(listing.status, 1);
    EXPECT_NE(listing.output.find(c.message), std::string::npos) << listing.output;
  }
}

// Where a tool without --stub finds its stub: each layout the tools are
// shipped in, with the tool copied to `tool` and the stub to `stub_at`
// (both under a folder of their own); the package is the one --stub makes.
TEST(AuthorTools, TheShippedStubIsTheDefault) {
  NEED_STUB();
  // Both paths are relative to a fresh root. stub_at is also the path the tool must name once the
  // stub is gone.
  struct Layout {
    const char* what;
    const char* tool;
    const char* stub_at;
    const char* variable;  // PENDREL_STUB_DIR, under the layout's folder (nullptr: unset)
  };
  const Layout layouts[] = {
      {"beside the tool (a Windows zip)", "pendrel-pack", "pendrel-stub.exe", nullptr},
      {"installed", "bin/pendrel-pack", "share/pendrel/pendrel-stub.exe", nullptr},
      {"the build tree", "bin/pendrel-pack", "windows/driver/pendrel-stub.exe", nullptr},
      {"the environment's folder first", "bin/pendrel-pack", "stubs/pendrel-stub.exe", "stubs"},
  };
  const std::string description = (sample_folder / "package.json").string();
  const fs::path folder = test_folder("author-default-stub");
  // The reference package: a layout passes only if it gives these same bytes.
  CommandResult given = run_command(pack + " --stub " + stub + " -o " + (folder / "given.exe").string() + " " + description);
  ASSERT_EQ(given.status, 0) << given.output;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const fs::path root = folder / "layout";
    // The layouts share names such as bin/pendrel-pack, and copy_file throws when its target
    // exists, so the last round's files have to go first.
    fs::remove_all(root);
    fs::create_directories((root / layout.tool).parent_path());
    fs::create_directories((root / layout.stub_at).parent_path());
    fs::copy_file(pack, root / layout.tool);
    fs::copy_file(stub, root / layout.stub_at);
    // The uninstaller the sample carries goes beside the stub.
    fs::copy_file(fs::path(stub).parent_path() / "pendrel-uninstall.exe",
                  (root / layout.stub_at).parent_path() / "pendrel-uninstall.exe");
    // Something beside the tool that is no stub: the environment's folder alone counts.
    if (layout.variable) write_text((root / layout.tool).parent_path() / "pendrel-stub.exe", "not a program");
    // env -u drops a PENDREL_STUB_DIR inherited from whoever runs the tests, which could otherwise
    // decide the layouts that leave it unset.
    const std::string environment =
        layout.variable ? "env PENDREL_STUB_DIR=" + (root / layout.variable).string() + " " : "env -u PENDREL_STUB_DIR ";
    const std::string command = environment + (root / layout.tool).string() + " -o " + (root / "a.exe").string() + " ";
    CommandResult found = run_command(command + description);
    ASSERT_EQ(found.status, 0) << found.output;
    // In the last layout this also shows that the file reading "not a program" beside the tool was
    // passed over.
    EXPECT_EQ(read_bytes(root / "a.exe"), read_bytes(folder / "given.exe"));
    // Without it the tool names where it looked.
    fs::remove(root / layout.stub_at);
    // a.exe from the run above is still there, so the failure is read from the status and the
    // message. In the environment layout the file beside the tool is still there too, and the
    // expected failure shows that it is no fallback either.
    CommandResult none = run_command(command + description);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no stub program: give --stub, \"stub\" or PENDREL_STUB_DIR (pendrel-stub.exe is not at "),
              std::string::npos) << none.output;
    // The expected path is in normal form, so the tool has to print it without ".." steps, such as
    // one from bin over to share/pendrel.
    EXPECT_NE(none.output.find((root / layout.stub_at).lexically_normal().string()), std::string::npos) << none.output;
  }
}

// A checkout of the sample package whose files all carry `mtime`.
fs::path checkout(const std::string& name, fs::file_time_type mtime) {
  fs::path folder = test_folder(name);
  fs::copy(sample_folder, folder, fs::copy_options::recursive);
  // The times are set after the copy, because a copied file need not keep the time of its source.
  for (const auto& e : fs::recursive_directory_iterator(folder)) fs::last_write_time(e.path(), mtime);
  return folder;
}

// Follows the 32-bit offset at 0x3C to the PE signature. The time stamp lies 8 bytes further on: 4
// for the signature, 2 for the machine and 2 for the section count. The image must be a complete
// program, since its length is not checked here.
int64_t pe_time_stamp(const std::vector<uint8_t>& image) {
  return read_le32(image.data() + read_le32(image.data() + 0x3C) + 8);
}

TEST(AuthorTools, SourceDateEpochMakesTwoCheckoutsOnePackage) {
  NEED_STUB();
  const int64_t epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
  const auto now = fs::file_time_type::clock::now();
  // An hour is far more than the 2-second step of a DOS time, so the two checkouts give different
  // times in the cabinet.
  fs::path one = checkout("author-epoch-1", now - std::chrono::hours(1)), two = checkout("author-epoch-2", now);
  // Returns the bytes at once, since the next build of the same folder writes s.exe again. EXPECT
  // is used because ASSERT cannot return from a lambda that yields a value.
  auto build = [&](const fs::path& folder, const std::string& environment) {
    CommandResult r = run_command(environment + pack + " --stub " + stub + " -o " + (folder / "s.exe").string() + " " +
                                  (folder / "package.json").string());
    EXPECT_EQ(r.status, 0) << r.output;
    return read_bytes(folder / "s.exe");
  };
  const std::string with_epoch = "SOURCE_DATE_EPOCH=" + std::to_string(epoch) + " ";
  EXPECT_NE(build(one, ""), build(two, "")) << "the files' times go into the package";
  const std::vector<uint8_t> first = build(one, with_epoch), second = build(two, with_epoch);
  EXPECT_EQ(first, second);

  // No time in the package is later than the epoch: the program's, the payload's entries.
  EXPECT_LE(pe_time_stamp(first), epoch);
  std::vector<Resource> resources;
  std::string error;
  ASSERT_EQ(read_pe_resources(first, &resources, &error), 1) << error;
  // The first piece is read below as a whole cabinet, so the sample's payload must fit in one
  // piece at the default piece size.
  const Resource* piece = find_resource(resources, resource_string(payload_piece_name(1)), resource_id(package_resource_name));
  ASSERT_NE(piece, nullptr);
  std::vector<CabFile> files;
  ASSERT_EQ(read_cabinet(piece->data, &files, &error), 1) << error;
  uint16_t latest_date, latest_time;
  dos_date_time(epoch, &latest_date, &latest_time);
  // Without this an empty cabinet would pass the loop below unnoticed.
  ASSERT_FALSE(files.empty());
  // Both checkouts are newer than the epoch, so their entries must be set back to exactly that
  // moment. The date goes into the high 16 bits, which lets one comparison cover date and time.
  for (const CabFile& f : files) EXPECT_EQ((f.date << 16 | f.time), (latest_date << 16 | latest_time)) << f.name;

  CommandResult bad = run_command("SOURCE_DATE_EPOCH=yesterday " + pack + " --stub " + stub + " -o " +
                                  (one / "bad.exe").string() + " " + (one / "package.json").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("SOURCE_DATE_EPOCH: \"yesterday\" is not a number of seconds"), std::string::npos) << bad.output;
}

// The first package of the author's guide packs as it stands, without a
// warning, and installs its files where the guide says.
TEST(AuthorTools, TheGuidesFirstPackagePacks) {
  NEED_STUB();
  std::vector<uint8_t> guide = read_bytes(fs::path(PENDREL_SOURCE_DIR) / "docs" / "author-guide.md");
  std::string text(guide.begin(), guide.end());
  // The opening fence with its newline is 8 characters long, so start + 8 is the first character
  // of the JSON. The search for the closing fence begins there and so cannot match the opening
  // one.
  const size_t start = text.find("```json\n"), end = text.find("```\n", start + 8);
  ASSERT_NE(start, std::string::npos);
  fs::path folder = test_folder("author-guide");
  write_text(folder / "package.json", text.substr(start + 8, end - start - 8));
  fs::create_directories(folder / "files" / "bin");
  for (const char* name : {"app.exe", "readme.txt", "bin/helper.dll"}) write_text(folder / "files" / name, name);
  expect_listed(folder / "package.json", {
      "  file row 0: source \"\\\\app.exe\", destination \"<InstallFolder>\\\\app.exe\"\n",
      "  file row 1: source \"\\\\bin\\\\helper.dll\", destination \"<CommonFiles>\\\\Example\\\\helper.dll\", shared\n",
      "  file row 2: source \"\\\\readme.txt\", destination \"<InstallFolder>\\\\readme.txt\"\n",
      "value \"NoModify\", DWORD \"1\"\n",
  });
}

}  // namespace
