// Per-user packages: what needs an administrator is refused at pack time
// with the row's path and what to use instead, the same rows pack into a
// per-machine package, and the package's manifest asks for the rights of
// its kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/execution_level.h"
#include "builder/package_build.h"
#include "builder/package_description.h"
#include "builder/per_user_rules.h"
#include "builder/pe_resources.h"
#include "tests/native/builder/pack_tool.h"
#include "tests/native/builder/test_util.h"

namespace {

namespace fs = std::filesystem;

// Makes a folder named after the running test, holding the one payload file that the descriptions
// name. read() calls it for every description, so a test with many cases goes through it again and
// again: create_directories accepts a folder that is already there, and app.txt is written anew.
fs::path package_folder() {
  // GoogleTest gives a null current_test_info() when no test is running, so this helper has to be
  // called from a test's body, not from a global or a static initializer.
  fs::path folder = test_folder(std::string("per-user-") + testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(folder / "payload");
  write_text(folder / "payload" / "app.txt", "app");
  return folder;
}

// Builds the JSON by joining text. `settings` and `lists` are bare members without the braces
// around them. A comma goes in front of `settings` only when it is not empty, because
// per_user_install always comes first; `lists` stands alone in its object and needs none. With
// (true, "", "") the text starts {"settings": {"per_user_install": 1}, "lists": {}.
std::string description(bool per_user, const std::string& settings, const std::string& lists) {
  return std::string(R"j({"settings": {"per_user_install": )j") + (per_user ? "1" : "0") +
         (settings.empty() ? "" : ", " + settings) + R"j(}, "lists": {)j" + lists +
         R"j(}, "payload": {"folder": "payload"}, "strings": {"product_name": "Tool"}})j";
}

using Read = DescriptionRead;
// The folder argument is evaluated before read_description runs, so the payload exists on disk by
// the time the description is read.
Read read(const std::string& text) { return read_description(text, package_folder()); }

// One refused description: `settings` and `lists` are the fragments handed to description(), and
// `what` only labels a failure.
struct Refusal {
  const char* what;
  std::string settings;
  std::string lists;
  const char* message;  // "path: reason" as the error starts
};

// The first case has an accepted HKCU row in front of the HKLM one, so the path must say
// registry/1: rows count from zero, and the error has to point at the offending row, not at the
// list. The last two cases are refused for a setting, with the lists left empty.
TEST(PerUserPackage, RowsThatNeedAnAdministratorAreRefusedWithTheirPath) {
  // Each case is read as both kinds of package, so a new one must be a valid description in every
  // other respect. Its message may stop early, as several here do, when the rest of the sentence
  // isn't what the case is about.
  const Refusal cases[] = {
      {"HKLM value", "",
       R"j("registry": [{"key": "HKCU\\Software\\Tool", "name": "A", "data": "1"},
                        {"key": "HKLM\\Software\\Tool", "name": "B", "data": "2"}])j",
       "/lists/registry/1/key: \"HKLM\" needs an administrator; a per-user package writes below HKEY_CURRENT_USER"},
      {"HKEY_CLASSES_ROOT value", "",
       R"j("registry": [{"key": "HKEY_CLASSES_ROOT\\.tool", "values": [{"name": "", "data": "Tool.File"}]}])j",
       "/lists/registry/0/key: \"HKEY_CLASSES_ROOT\" needs an administrator"},
      {"raw HKLM row", "", R"j("registry": ["HKEY_LOCAL_MACHINE\\Software\\Tool;N;d;String;N"])j",
       "/lists/registry/0: \"HKEY_LOCAL_MACHINE\" needs an administrator"},
      {"service", "", R"j("service_files": [{"source": "<InstallFolder>\\app.txt", "service_name": "T"}])j",
       "/lists/service_files/0: a Windows service needs an administrator (start the program with the user's logon"},
      {"machine COM server", "", R"j("com_server_files": [{"source": "<InstallFolder>\\app.txt"}])j",
       "/lists/com_server_files/0: a COM server registers for the machine, which needs an administrator (register "
       "its classes with registry rows below HKEY_CURRENT_USER\\Software\\Classes)"},
      {"system Path", "", R"j("path_folders": ["<InstallFolder>"])j",
       "/lists/path_folders/0: the system Path needs an administrator"},
      {".NET assembly", "", R"j("dotnet_assemblies": [{"path": "<InstallFolder>\\app.txt"}])j",
       "/lists/dotnet_assemblies/0: a .NET assembly registers for the machine"},
      {"shared system file", "",
       R"j("file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt", "shared": true}])j",
       "/lists/file_list/0/shared: a shared file is counted in HKEY_LOCAL_MACHINE, which needs an administrator"},
      {"file into the system folder", "",
       R"j("file_list": [{"source": "\\app.txt", "destination": "<Sys32>\\app.txt"}])j",
       "/lists/file_list/0/destination: <Sys32> is a folder of the machine, which a per-user package cannot "
       "write (use <InstallFolder>, <LocalAppData> or <AppData>)"},
      {"file list made into Program Files", "", R"j("file_list": {"destination": "<ProgramFiles>\\Tool"})j",
       "/lists/file_list/destination: <ProgramFiles> is a folder of the machine"},
      {"install folder in Program Files", R"j("destination_folder": "<ProgramFiles>\\Tool")j", "",
       "/settings/destination_folder: <ProgramFiles> is a folder of the machine"},
      {"all-users shortcuts", R"j("shortcuts_for_all_users": 1)j", "",
       "/settings/shortcuts_for_all_users: the all-users folders need an administrator"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    Read r = read(description(true, c.settings, c.lists));
    EXPECT_EQ(r.ok, 0);
    // rfind with position 0 can only match at the very start, so this is a prefix test: a message
    // found further inside the error gives npos and fails.
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
    // A per-machine package may have every one of them.
    Read machine = read(description(false, c.settings, c.lists));
    // The control: the same rows with per_user_install 0 must be read without error. It shows that
    // the refusal above came from the kind of package and not from a mistake in the JSON fragment.
    EXPECT_EQ(machine.ok, 1) << machine.error;
  }
}

// The accepted counterparts of the refused rows: both spellings of the user's registry root,
// Software\\Classes below it in place of HKEY_CLASSES_ROOT, and the <LocalAppData> and <AppData>
// folders that the refusal message recommends.
TEST(PerUserPackage, TheUsersOwnFoldersAndKeysPack) {
  Read r = read(description(true, R"j("destination_folder": "<LocalAppData>\\Programs\\Tool")j",
                            R"j("file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"},
                                              {"source": "\\app.txt", "destination": "<AppData>\\Tool\\app.txt"}],
                                "registry": [{"key": "HKEY_CURRENT_USER\\Software\\Tool", "name": "A", "data": "1"},
                                             {"key": "HKCU\\Software\\Classes\\.tool", "name": "", "data": "T"}],
                                "desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "Tool"}])j"));
  // The model is looked at only after a successful read, hence ASSERT here and for the per-machine
  // description below.
  ASSERT_EQ(r.ok, 1) << r.error;
  EXPECT_TRUE(is_per_user_package(r.model));
  Read machine = read(description(false, "", ""));
  ASSERT_EQ(machine.ok, 1) << machine.error;
  EXPECT_FALSE(is_per_user_package(machine.model));
}

// The level in the manifest resource, set in place; a stub without a
// manifest cannot make a per-user package.
TEST(PerUserPackage, ManifestExecutionLevelIsSetInPlace) {
  const std::string manifest =
      "<assembly><trustInfo><security><requestedPrivileges>\r\n"
      "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>\r\n"
      "</requestedPrivileges></security></trustInfo></assembly>";
  // Windows looks for a program's manifest under resource type 24, and an .exe's has the name 1.
  // The data is the text's bytes with no terminating zero.
  std::vector<Resource> resources = {
      Resource{resource_id(24), resource_id(1), 1033, 0, std::vector<uint8_t>(manifest.begin(), manifest.end())}};
  EXPECT_EQ(manifest_execution_level(resources), "requireAdministrator");
  std::string error;
  ASSERT_EQ(set_manifest_execution_level(&resources, execution_level_per_user, &error), 1) << error;
  EXPECT_EQ(manifest_execution_level(resources), "asInvoker");
  // Reading the level back isn't enough, since a rewritten tag could still have lost something.
  // The raw text shows that uiAccess and the closing of the tag survive although the level shrinks
  // from 20 characters to 9; padding inside the tag would fail here too.
  const std::string text(resources[0].data.begin(), resources[0].data.end());
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos) << text;

  // Without any manifest the reader answers with an empty string, while the setter returns 0 and
  // gives a reason.
  std::vector<Resource> none;
  EXPECT_EQ(manifest_execution_level(none), "");
  EXPECT_EQ(set_manifest_execution_level(&none, execution_level_per_user, &error), 0);
  EXPECT_NE(error.find("no manifest"), std::string::npos) << error;
  // A manifest that has no requestedExecutionLevel is an error as well: the setter replaces a
  // level and does not add one.
  const std::string without = "<assembly/>";
  std::vector<Resource> no_level = {
      Resource{resource_id(24), resource_id(1), 1033, 0, std::vector<uint8_t>(without.begin(), without.end())}};
  EXPECT_EQ(set_manifest_execution_level(&no_level, execution_level_per_user, &error), 0);
}

// Packed on the real stub: the manifest read back from the package, and
// what --list says the package is.
TEST(PerUserPackage, PackageManifestAndListingTellTheKind) {
#if !defined(PENDREL_STUB)
  GTEST_SKIP() << "the Windows build is off";
#else
  // The macro only says where the stub will be; the file itself may not have been built yet, so
  // that is checked when the test runs.
  if (!fs::exists(PENDREL_STUB)) GTEST_SKIP() << "the stub is not built yet: " << PENDREL_STUB;
  fs::path folder = package_folder();
  struct Kind {
    bool per_user;
    const char* level;
    const char* listed;
  };
  // `level` is compared with the manifest resource and `listed` with the text of --list, so the
  // two ways of telling the kind are checked independently of each other.
  const Kind kinds[] = {{true, "asInvoker", "kind: per-user package, manifest execution level asInvoker"},
                        {false, "requireAdministrator",
                         "kind: per-machine package, manifest execution level requireAdministrator"}};
  for (const Kind& k : kinds) {
    std::string text = description(k.per_user, "", "");
    // The description ends in two closing braces, one for "strings" and one for the whole object.
    // Inserting before the last character therefore adds "uninstaller" as a top-level member.
    text.insert(text.size() - 1, R"j(, "uninstaller": {})j");
    write_text(folder / "package.json", text);
    const fs::path setup = folder / "setup.exe";
    CommandResult built = run_command(pack + " --stub " + PENDREL_STUB + " -o " + setup.string() + " " +
                                      (folder / "package.json").string());
    // Both kinds write to the same setup.exe. Going on after a failed run would inspect the
    // package left by the previous kind.
    ASSERT_EQ(built.status, 0) << built.output;
    std::vector<Resource> resources;
    std::string error;
    ASSERT_EQ(read_pe_resources(read_bytes(setup), &resources, &error), 1) << error;
    EXPECT_EQ(manifest_execution_level(resources), k.level);
    CommandResult listing = run_command(pack + " --list " + setup.string());
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find(k.listed), std::string::npos) << listing.output;
    // The uninstaller carried asks for the same level as the package.
    const size_t at = listing.output.find("uninstaller: ");
    ASSERT_NE(at, std::string::npos) << listing.output;
    // Cuts out the uninstaller's line alone. The package's own "kind:" line contains the same ",
    // manifest execution level ..." words, so a search through the whole listing would succeed
    // even if the uninstaller had another level. When no newline follows, substr stops at the end
    // of the text.
    const std::string line = listing.output.substr(at, listing.output.find('\n', at) - at);
    EXPECT_NE(line.find("Pendrel's own pendrel-uninstall.exe "), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(", manifest execution level ") + k.level), std::string::npos) << line;
  }
#endif
}

}  // namespace
