// The uninstaller a package asks for: the builder's own program carried
// when the description names none, its entry among the installed programs
// written as registry rows, the search that finds the earlier installation
// through it, and the package's own version resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/setup_data.h"
#include "builder/package_description.h"
#include "builder/pe_resources.h"
#include "builder/version_resource.h"
#include "tests/native/builder/pack_tool.h"
#include "tests/native/builder/test_util.h"

namespace {

namespace fs = std::filesystem;

// A package folder with a payload of 1030 bytes (2 KB rounded up).
fs::path package_folder() {
  // The running test's name goes into the folder name, so tests with different names do not share
  // files, while a second call from the same test wipes what the first one wrote. The suite name
  // is not part of it.
  fs::path folder = test_folder(std::string("uninst-") + testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(folder / "payload" / "bin");
  // The two files add up to 1000 + 30 = 1030 bytes, just past 1024, and so entry_rows() expects an
  // EstimatedSize of 2. Cutting down to whole KB would give 1, and so would app.txt without the
  // file in the subfolder.
  write_text(folder / "payload" / "app.txt", std::string(1000, 'a'));
  write_text(folder / "payload" / "bin" / "tool.dll", std::string(30, 't'));
  return folder;
}

// A bare member without outer braces, so that described() can join it to others. The version,
// company and address are repeated as literals in entry_rows() and in the version tests, so a
// change here has to be made there too.
const std::string product_strings =
    R"j("strings": {"product_name": "Tiny App", "product_version": "1.1", "company_name": "Tiny Co",
                    "web_address": "https://tiny.invalid/", "legal_notice": "© 2027 Tiny Co"})j";

using Read = DescriptionRead;
// The package folder is rebuilt for this call, and the relative payload path of a description is
// looked up in it. A test that reads several descriptions keeps the earlier models, but the files
// under them are replaced.
Read read(const std::string& text) { return read_description(text, package_folder()); }

// {strings, payload, "uninstaller": `uninstaller`} plus `more` (each with a leading ',').
std::string described(const std::string& uninstaller, const std::string& more = "") {
  // The parts are joined as plain text, so uninstaller has to be a complete JSON value. With "{}"
  // and nothing more the text ends in "uninstaller": {}}, which leaves the uninstaller's fields to
  // their defaults.
  return "{" + product_strings + R"j(, "payload": {"folder": "payload"}, "uninstaller": )j" + uninstaller + more + "}";
}

// Ends in a backslash so that an entry's key name can be appended directly. The root is spelled
// out because the builder's rows and warnings use the long form even where a description writes
// HKLM.
const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The rows of a registration under `name`, in the 32-bit or 64-bit view.
std::string entry_rows(const std::string& name, const std::string& view, const std::string& display,
                       const std::string& program, const std::string& icon) {
  // A row is key;name;data;type;view| and k and e are its two ends. For "Tiny App" in view N the
  // first row ends in "Tiny App;DisplayName;Tiny App;String;N|".
  std::string k = key + name + ";";
  std::string e = ";" + view + "|";
  // Callers compare the joined text, so the order of the rows counts as well as their content. The
  // program path is quoted because it may hold spaces, and /S stays outside the quotes. The NUL
  // that closes the block is left to the caller, which may have other rows in front.
  return k + "DisplayName;" + display + ";String" + e + k + "DisplayVersion;1.1;String" + e + k +
         "Publisher;Tiny Co;String" + e + k + "InstallLocation;<InstallFolder>;String" + e + k + "UninstallString;\"" +
         program + "\";String" + e + k + "QuietUninstallString;\"" + program + "\" /S;String" + e + k +
         "DisplayIcon;" + icon + ";String" + e + k + "EstimatedSize;2;DWORD" + e + k + "NoModify;1;DWORD" + e + k +
         "NoRepair;1;DWORD" + e + k + "URLInfoAbout;https://tiny.invalid/;String" + e + k +
         "HelpLink;https://tiny.invalid/;String" + e;
}

TEST(UninstallerEntry, TheOwnUninstallerIsRegisteredFromTheProductStrings) {
  Read r = read(described("{}"));
  ASSERT_EQ(r.ok, 1) << r.error;
  const PackageModel& m = r.model;
  EXPECT_TRUE(m.carries_own_uninstaller);
  EXPECT_EQ(m.settings.create_uninstaller, 1);
  EXPECT_STREQ(m.settings.uninstaller_path, "<InstallFolder>\\uninstall.exe");
  EXPECT_EQ(m.blocks[registry_block],
            entry_rows("Tiny App", "N", "Tiny App", "<InstallFolder>\\uninstall.exe", "<InstallFolder>\\uninstall.exe") + '\0');
  // The earlier installation is where its entry says; the folder page proposes it.
  EXPECT_EQ(m.slots.at("previous_install_search"), "0;" + key + "Tiny App;InstallLocation;0|");
  EXPECT_EQ(m.settings.use_previous_folder, 1);
  // The settings block names the product, with no paths to resolve.
  EXPECT_EQ(m.blocks[uninstaller_data_block], std::string(24, '\0') + "Tiny App" + '\0' + std::string(4, '\0'));
  EXPECT_TRUE(m.blocks[uninstaller_program_block].empty()) << "filled by pendrel-pack from beside the stub";
  EXPECT_TRUE(r.warnings.empty());
}

TEST(UninstallerEntry, NamedFieldsTheViewAndTheAuthorsOwnSearch) {
  // A 64-bit package registers in the 64-bit view, and its rows follow the
  // registry list's own; the fields given win over the product strings.
  Read r = read(described(
      R"j({"path": "<ProgramFiles>\\Tiny\\remove.exe", "registration": {"key_name": "TinyApp_is1",
          "display_name": "Tiny App 1.1", "display_icon": "<InstallFolder>\\app.exe,0"}})j",
      R"j(, "settings": {"is_64bit_package": 1, "use_previous_folder": 0},
          "lists": {"registry": [{"key": "HKCU\\Software\\Tiny", "name": "A", "data": "1"}]})j"));
  ASSERT_EQ(r.ok, 1) << r.error;
  // The description's own row keeps view N although the package is 64-bit, while the entry's rows
  // have Y. HKCU comes out in its long form, and a row without a type becomes a String.
  EXPECT_EQ(r.model.blocks[registry_block],
            "HKEY_CURRENT_USER\\Software\\Tiny;A;1;String;N|" +
                entry_rows("TinyApp_is1", "Y", "Tiny App 1.1", "<ProgramFiles>\\Tiny\\remove.exe", "<InstallFolder>\\app.exe,0") +
                '\0');
  // The search follows the key name given, not the product name, and gains a fifth field for the
  // 64-bit view. In the 32-bit case that field is left out, whereas the registry rows write it as
  // N.
  EXPECT_EQ(r.model.slots.at("previous_install_search"), "0;" + key + "TinyApp_is1;InstallLocation;0;Y|");
  EXPECT_EQ(r.model.settings.use_previous_folder, 0) << "a setting the description gives stands";

  // A search the description gives is kept; a program of the author's own
  // registers only when asked to.
  Read author = read(R"j({"strings": {"product_name": "Tiny App", "previous_install_search": "5;app.exe|"},
      "uninstaller": {"path": "<InstallFolder>\\u.exe", "program": {"hex": "4d 5a"}}})j");
  ASSERT_EQ(author.ok, 1) << author.error;
  // A program in the description takes the place of the builder's own and turns off the entry that
  // is otherwise written by default. Two bytes are enough at this stage, since reading the
  // description accepts them.
  EXPECT_FALSE(author.model.carries_own_uninstaller);
  EXPECT_TRUE(author.model.blocks[registry_block].empty());
  Read asked = read(R"j({"strings": {"product_name": "Tiny App", "previous_install_search": "5;app.exe|"},
      "uninstaller": {"path": "<InstallFolder>\\u.exe", "program": {"hex": "4d 5a"}, "registration": {}}})j");
  ASSERT_EQ(asked.ok, 1) << asked.error;
  // An empty registration object is enough to ask for the entry. A single row is looked up, as
  // this description has no version, company or address and so cannot match entry_rows().
  EXPECT_NE(asked.model.blocks[registry_block].find(key + "Tiny App;UninstallString;\"<InstallFolder>\\u.exe\";"),
            std::string::npos);
  EXPECT_EQ(asked.model.slots.at("previous_install_search"), "5;app.exe|");
  // The default search turns this setting on; with a search from the description it stays 0.
  EXPECT_EQ(asked.model.settings.use_previous_folder, 0);
  // Rows of the description's own for the same key: a warning (the later
  // rows win on the user's machine, so the builder's stand).
  Read twice = read(described("{}", R"j(, "lists": {"registry": [{"key": "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tiny App",
      "name": "DisplayName", "data": "Tiny"}]})j"));
  // The clash does not fail the read. The whole warning list is compared below, so a second
  // warning would be an error, and since the row was written with HKLM, both spellings must be
  // taken as the same key.
  ASSERT_EQ(twice.ok, 1) << twice.error;
  EXPECT_EQ(twice.warnings, (std::vector<std::string>{"/lists/registry: rows of " + key +
                                                     "Tiny App are also written by /uninstaller/registration (leave them out)"}));
  // A per-user package lists the product in the user's own list.
  Read user = read(described("{}", R"j(, "settings": {"per_user_install": 1})j"));
  ASSERT_EQ(user.ok, 1) << user.error;
  const std::string user_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tiny App";
  // rfind from position 0 can match at the start alone, so this is a starts-with test: the entry's
  // first row opens the block.
  EXPECT_EQ(user.model.blocks[registry_block].rfind(user_key + ";DisplayName;Tiny App;String;N|", 0), 0u)
      << user.model.blocks[registry_block];
  EXPECT_EQ(user.model.blocks[registry_block].find("HKEY_LOCAL_MACHINE"), std::string::npos);
  // The search has to move to the same root as the rows. Under the machine's key it would look
  // where this package writes no entry.
  EXPECT_EQ(user.model.slots.at("previous_install_search"), "0;" + user_key + ";InstallLocation;0|");
  // "registration": false: no entry, no search.
  Read off = read(described(R"j({"registration": false})j"));
  ASSERT_EQ(off.ok, 1) << off.error;
  EXPECT_TRUE(off.model.blocks[registry_block].empty());
  // The slot must be absent, not just empty; at() would throw here, so count() is used.
  EXPECT_EQ(off.model.slots.count("previous_install_search"), 0u);
}

// One description that must be refused. The message is compared as a prefix, so a row may stop
// before the end of the full wording.
struct Mistake {
  const char* what;
  std::string description;
  const char* message;  // "path: reason" as the error starts
};

TEST(UninstallerEntry, MalformedFieldsAreRefusedWithTheirPath) {
  const Mistake cases[] = {
      {"no display name and no product name", R"j({"uninstaller": {}})j",
       "/uninstaller/registration/display_name: give the name Windows lists (or /strings/product_name)"},
      {"a key name with a backslash", described(R"j({"registration": {"key_name": "Tiny\\App"}})j"),
       "/uninstaller/registration/key_name: the entry's key name has 1-255 characters and no '\\'"},
      {"a product name with a backslash as the key name", R"j({"strings": {"product_name": "A\\B"}, "uninstaller": {}})j",
       "/uninstaller/registration/display_name: the entry's key name has 1-255 characters and no '\\' (give key_name)"},
      {"a separator in a field", described(R"j({"registration": {"publisher": "Tiny; Co"}})j"),
       "/uninstaller/registration/publisher: contains ';' or '|'"},
      {"a separator in the product name it defaults from",
       R"j({"strings": {"product_name": "A|B"}, "uninstaller": {}})j",
       "/strings/product_name: contains ';' or '|', which separate the registry list's fields (give /uninstaller/registration/display_name)"},
      {"a separator in the uninstaller's path", described(R"j({"path": "<InstallFolder>\\a;b.exe"})j"),
       "/uninstaller/path: contains ';' or '|'"},
      {"an unknown registration field", described(R"j({"registration": {"display_version2": "1"}})j"),
       "/uninstaller/registration/display_version2: unknown key"},
      {"an unknown icon token", described(R"j({"registration": {"display_icon": "<Instal>\\a.exe"}})j"),
       "/uninstaller/registration/display_icon: unknown folder token <Instal>"},
      {"an entry without the uninstaller",
       described(R"j({"registration": {}})j", R"j(, "settings": {"create_uninstaller": 0})j"),
       "/uninstaller/registration: the entry needs the uninstaller: create_uninstaller is 0"},
      {"an author's program without a path",
       described(R"j({"program": {"hex": "4d 5a"}, "registration": {}})j"),
       "/uninstaller/path: the Add/Remove Programs entry needs the uninstaller's path"},
      {"a version that is no version", described("{}", R"j(, "version_info": {"product_version": "1.1 beta"})j"),
       "/version_info/product_version: expected a version of one to four numbers 0-65535 separated by '.'"},
      {"a part too large", described("{}", R"j(, "version_info": {"file_version": "1.70000"})j"),
       "/version_info/file_version: expected a version of one to four numbers"},
      {"five parts", described("{}", R"j(, "version_info": {"file_version": "1.2.3.4.5"})j"),
       "/version_info/file_version: expected a version"},
      {"an empty part", described("{}", R"j(, "version_info": {"product_version": "1..2"})j"),
       "/version_info/product_version: expected a version"},
      {"an unknown version field", described("{}", R"j(, "version_info": {"comments": "x"})j"),
       "/version_info/comments: unknown key"},
      {"a version text that is no string", described("{}", R"j(, "version_info": {"company_name": 3})j"),
       "/version_info/company_name: expected a string"},
  };
  // The checks are EXPECTs, so one failing row does not hide those after it, and what tells which
  // row it was.
  for (const Mistake& c : cases) {
    Read r = read(c.description);
    EXPECT_EQ(r.ok, 0) << c.what;
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << c.what << ": " << r.error;
  }
}

TEST(UninstallerEntry, TheVersionResourceComesFromTheProductStrings) {
  Read r = read(described("{}", R"j(, "output": "out/tiny-setup.exe")j"));
  ASSERT_EQ(r.ok, 1) << r.error;
  const VersionInfo& v = r.model.version_info;
  // "1.1" fills the first two of four numbers and the rest become 0, while the texts below keep
  // the short form. The file version takes the product's when none is given.
  EXPECT_EQ(version_numbers_text(v.product_version), "1.1.0.0");
  EXPECT_EQ(version_numbers_text(v.file_version), "1.1.0.0");
  // Names and order are both compared. An output name is given above, yet there is no
  // OriginalFilename here: reading the description does not fill it in, and the packing test finds
  // it in the built program.
  EXPECT_EQ(v.strings, (std::vector<std::pair<std::string, std::string>>{
                           {"CompanyName", "Tiny Co"}, {"FileDescription", "Tiny App Setup"}, {"FileVersion", "1.1"},
                           {"LegalCopyright", "© 2027 Tiny Co"}, {"ProductName", "Tiny App"}, {"ProductVersion", "1.1"}}));

  // Named fields win; a slot's version inside a text gives its numbers,
  // and one without any is a warning.
  Read named = read(R"j({"strings": {"product_name": "Notes", "product_version": "Version 2.1 beta"},
      "version_info": {"file_version": "2.1.7.300", "file_description": "Notes installer", "original_filename": "n.exe"}})j");
  ASSERT_EQ(named.ok, 1) << named.error;
  // The product_version slot is free text, so 2.1 is picked out of "Version 2.1 beta". The
  // version_info fields are strict and refuse "1.1 beta", as the cases above show.
  EXPECT_EQ(version_numbers_text(named.model.version_info.product_version), "2.1.0.0");
  EXPECT_EQ(version_numbers_text(named.model.version_info.file_version), "2.1.7.300");
  EXPECT_EQ(*version_string(named.model.version_info, "FileDescription"), "Notes installer");
  EXPECT_EQ(*version_string(named.model.version_info, "FileVersion"), "2.1.7.300");
  EXPECT_EQ(*version_string(named.model.version_info, "OriginalFilename"), "n.exe");
  EXPECT_TRUE(named.model.original_filename_given);
  Read none = read(R"j({"strings": {"product_version": "beta"}})j");
  ASSERT_EQ(none.ok, 1) << none.error;
  ASSERT_EQ(none.warnings.size(), 1u);
  EXPECT_EQ(none.warnings[0].rfind("/strings/product_version: holds no version number", 0), 0u) << none.warnings[0];
}

TEST(VersionResource, WritesWhatItReadsBackAndRefusesDamage) {
  VersionInfo info;
  ASSERT_TRUE(parse_version_numbers("3.14.15.926", info.file_version));
  ASSERT_TRUE(parse_version_numbers("3.14", info.product_version));
  // The values include a dash outside ASCII, a character that takes two UTF-16 units and an empty
  // string. The names are not in alphabetical order, so reading them back also shows that their
  // order is kept.
  info.strings = {{"ProductName", "Tiny – App 𝄞"}, {"Empty", ""}, {"PendrelVersion", "0.1.0"}};
  std::vector<uint8_t> bytes = version_resource_bytes(info);
  ASSERT_EQ(bytes.size() % 2, 0u);
  // The first two bytes are a little-endian 16-bit length, and the shift binds tighter than the
  // or. Bytes 2C 01, for example, give 0x2C | 0x100 = 300.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(bytes.size())) << "wLength covers the whole resource";
  VersionInfo back;
  std::string error;
  ASSERT_EQ(read_version_resource(bytes.data(), bytes.size(), &back, &error), 1) << error;
  EXPECT_EQ(version_numbers_text(back.file_version), "3.14.15.926");
  EXPECT_EQ(version_numbers_text(back.product_version), "3.14.0.0");
  EXPECT_EQ(back.strings, info.strings);

  // Every shorter piece is read within its bytes: refused or read in part.
  for (size_t n = 0; n < bytes.size(); ++n) {
    // The copy has exactly n bytes, so a reader that runs past its size leaves the allocation,
    // where a memory checker can notice it. The result is not tested, as both outcomes are
    // allowed.
    std::vector<uint8_t> piece(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    read_version_resource(piece.data(), piece.size(), &back, &error);
  }
  std::vector<uint8_t> wrong = bytes;
  // Offset 40 is 6 bytes of header words, 32 bytes for the UTF-16 key VS_VERSION_INFO with its
  // NUL, and 2 bytes of padding to a multiple of 4.
  wrong[40] ^= 0xFF;  // the fixed information's signature
  EXPECT_EQ(read_version_resource(wrong.data(), wrong.size(), &back, &error), 0);
  // The bytes are whole but the size passed is 10, less than the length in the first word, so the
  // reader has to go by its size argument.
  EXPECT_EQ(read_version_resource(bytes.data(), 10, &back, &error), 0);
}

// pendrel-pack finds its own uninstaller beside the stub (or takes
// --uninstaller), says where it looked when there is none, and lists it
// with its entry; the package's version resource names the product and
// the stub's version.
TEST(UninstallerEntry, PackCarriesTheUninstallerBesideTheStub) {
  NEED_STUB();
  fs::path folder = package_folder();
  fs::create_directories(folder / "tools");
  // A stub and an uninstaller with version resources of their own.
  auto with_version = [&](const fs::path& out, const std::vector<std::pair<std::string, std::string>>& strings) {
    std::vector<uint8_t> tiny = read_bytes(stub), program;
    std::vector<Resource> resources;
    std::string error;
    // A failed ASSERT leaves the lambda, not the test, and it compiles here because the lambda
    // returns nothing.
    ASSERT_EQ(read_pe_resources(tiny, &resources, &error), 1) << error;
    VersionInfo v;
    v.strings = strings;
    // Added to the resources just read, so the stub's others are written back with it. Of v only
    // the strings are set, so 9.8.7 is present as text and not in the version numbers.
    resources.push_back(Resource{resource_id(version_resource_type), resource_id(version_resource_name),
                                 version_resource_language, 0, version_resource_bytes(v)});
    ASSERT_EQ(write_pe_resources(tiny, resources, &program, &error), 1) << error;
    write_bytes(out, program);
  };
  with_version(folder / "tools" / "pendrel-stub.exe", {{"FileVersion", "9.8.7"}, {"OriginalFilename", "pendrel-stub.exe"}});
  write_text(folder / "package.json", described("{}", R"j(, "output": "tiny-setup.exe")j"));
  // The command goes through a shell with unquoted paths, so the temporary folder's path must hold
  // no spaces.
  const std::string command = pack + " --stub " + (folder / "tools" / "pendrel-stub.exe").string() + " " +
                              (folder / "package.json").string();

  // This run has to come before pendrel-uninstall.exe is written, since the same command succeeds
  // afterwards.
  CommandResult missing = run_command(command);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("no uninstaller program at " + (folder / "tools" / "pendrel-uninstall.exe").string() +
                                " (beside the stub)"),
            std::string::npos)
      << missing.output;
  EXPECT_FALSE(fs::exists(folder / "tiny-setup.exe"));

  with_version(folder / "tools" / "pendrel-uninstall.exe", {{"FileVersion", "9.8.7"}, {"OriginalFilename", "pendrel-uninstall.exe"}});
  CommandResult built = run_command(command);
  ASSERT_EQ(built.status, 0) << built.output;
  CommandResult listing = run_command(pack + " --list " + (folder / "tiny-setup.exe").string());
  ASSERT_EQ(listing.status, 0) << listing.output;
  const size_t program_size = fs::file_size(folder / "tools" / "pendrel-uninstall.exe");
  // The listing escapes backslashes and quotes, so one backslash in a path is two in the output
  // and four in the C++ literal. OriginalFilename has to be the output's name, not the one the
  // stub carries.
  for (const std::string& want :
       {"uninstaller: path \"<InstallFolder>\\\\uninstall.exe\", program " + std::to_string(program_size) +
            " bytes, Pendrel's own pendrel-uninstall.exe 9.8.7\n",
        "uninstaller entry: key \"" + std::string("HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tiny App") + "\"\n",
        std::string("  UninstallString = String \"\\\"<InstallFolder>\\\\uninstall.exe\\\"\"\n"),
        std::string("  EstimatedSize = DWORD \"2\"\n"), std::string("version: file 1.1.0.0, product 1.1.0.0\n"),
        std::string("  ProductName = \"Tiny App\"\n"), std::string("  OriginalFilename = \"tiny-setup.exe\"\n"),
        std::string("  PendrelVersion = \"9.8.7\"\n")})
    EXPECT_NE(listing.output.find(want), std::string::npos) << want << "\n" << listing.output;

  // Another program by option, listed as the author's.
  write_bytes(folder / "other.exe", read_bytes(stub));
  // -o replaces the output named in package.json, and --uninstaller wins over the program that
  // still lies beside the stub.
  CommandResult other = run_command(command + " -o " + (folder / "b.exe").string() + " --uninstaller " +
                                    (folder / "other.exe").string());
  ASSERT_EQ(other.status, 0) << other.output;
  CommandResult other_listing = run_command(pack + " --list " + (folder / "b.exe").string());
  EXPECT_NE(other_listing.output.find(", program " + std::to_string(fs::file_size(stub)) + " bytes, the author's own\n"),
            std::string::npos)
      << other_listing.output;
  write_text(folder / "not.exe", "text");
  // A file that exists is not enough: its content is checked, and the message names it.
  CommandResult bad = run_command(command + " --uninstaller " + (folder / "not.exe").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("not.exe: not a Windows program"), std::string::npos) << bad.output;
}

}  // namespace
