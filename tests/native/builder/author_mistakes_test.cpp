// What an author gets wrong is refused at pack time, with the JSON path of
// the field, instead of packing and failing quietly on the user's machine;
// named values, the file list made from the payload and registry values
// grouped under their key write the rows the numbers and the long form
// write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"

namespace {

namespace fs = std::filesystem;

// A package folder with a small payload: app.txt and bin\tool.dll; one per
// test, since the tests may run side by side.
fs::path package_folder() {
  // Named after the running test, so the reads of one test share a folder. It is set up again on
  // each read, which works because create_directories accepts folders that exist already.
  fs::path folder = test_folder(std::string("author-") + testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(folder / "payload" / "bin");
  // These two files are the whole payload: a case that needs a valid source names one of them, and
  // the mistakes use near misses such as "apps.txt" and "tools.dll".
  write_text(folder / "payload" / "app.txt", "app");
  write_text(folder / "payload" / "bin" / "tool.dll", "tool");
  return folder;
}

// The description with `lists` and `settings` and the payload folder.
std::string description(const std::string& settings, const std::string& lists, const std::string& more = "") {
  // Settings and lists are the inside of a JSON object without its braces, while `more` goes after
  // the payload member and so has to bring its own leading comma. With settings and lists empty
  // the result is {"settings": {}, "lists": {}, "payload": {"folder": "payload"}}. The j in the
  // raw string delimiters lets the text contain a quote after a closing parenthesis.
  return R"j({"settings": {)j" + settings + R"j(}, "lists": {)j" + lists +
         R"j(}, "payload": {"folder": "payload"})j" + more + "}";
}

using Read = DescriptionRead;
// The folder is built before the text is read, since the description names its payload by the
// relative name "payload".
Read read(const std::string& text) { return read_description(text, package_folder()); }

// Inside the raw string the doubled backslash is a JSON escape, so the source is read as \app.txt,
// a path that starts at the payload's root.
const char* const good_row = R"j({"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"})j";

// One wrong description; the three strings are passed to description() in this order, and an empty
// one leaves that part out.
struct Mistake {
  const char* what;
  std::string settings;
  std::string lists;
  std::string more;     // further top-level keys, each with a leading ','
  const char* message;  // "path: reason" as the error starts
};

TEST(AuthorMistakes, EachIsRefusedWithItsPath) {
  // Put ahead of a wrong row, the good one moves it to index 1, which shows that the reported path
  // counts rows and does not just say 0.
  const std::string row = good_row;
  // Lengths are chosen just past a limit or well over it. The long destination has 15 + 1 + 257 =
  // 273 characters as written, but the message says 261, so the token counts as 3: its real folder
  // is not known when packing. A group of 100 bytes, a name of 60 and ".lnk" make 164 before any
  // separator, over the 159 allowed. A product name of 240 bytes passes its limit of 236. Most
  // messages stop before the end of the real error, which is enough for the prefix check below.
  const Mistake cases[] = {
      {"file row without a destination", "", R"j("file_list": [{"source": "\\app.txt"}])j", "",
       "/lists/file_list/0/destination: a file row needs a destination"},
      {"file row whose source is not in the payload", "",
       R"j("file_list": [)j" + row + R"j(, {"source": "\\apps.txt", "destination": "<InstallFolder>\\a.txt"}])j", "",
       "/lists/file_list/1/source: \"\\apps.txt\" is not a file of the payload"},
      {"destination longer than a path can be", "",
       R"j("file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\)j" + std::string(257, 'd') + "\"}]", "",
       "/lists/file_list/0/destination: the path holds at least 261 characters"},
      {"misspelt folder token in a destination", "",
       R"j("file_list": [{"source": "\\app.txt", "destination": "<ProgramFile>\\P\\app.txt"}])j", "",
       "/lists/file_list/0/destination: unknown folder token <ProgramFile> (the author's guide, author-guide.md, lists the tokens)"},
      {"token later in a destination", "",
       R"j("file_list": [{"source": "\\app.txt", "destination": "C:\\x\\<Instal>\\app.txt"}])j", "",
       "/lists/file_list/0/destination: unknown folder token <Instal>"},
      {"misspelt folder token in the root of the file list made from the payload", "",
       R"j("file_list": {"destination": "<ProgramFile>\\P"})j", "",
       "/lists/file_list/destination: unknown folder token <ProgramFile>"},
      {"misspelt folder token in an override of that list", "",
       R"j("file_list": {"destination": "<InstallFolder>", "files": {"bin\\tool.dll": {"destination": "<Sys3>\\t.dll"}}})j",
       "", "/lists/file_list/files/bin\\tool.dll/destination: unknown folder token <Sys3>"},
      {"unknown token in a shortcut target", "",
       R"j("desktop_shortcuts": [{"target": "<InstalFolder>\\app.txt", "name": "App"}])j", "",
       "/lists/desktop_shortcuts/0/target: unknown folder token <InstalFolder>"},
      {"unknown token in a program's path", "", "", R"j(, "programs": [{"path": "<Install>\\app.txt"}])j",
       "/programs/0/path: unknown folder token <Install>"},
      {"unknown token in the install folder", R"j("destination_folder": "<ProgramFile>\\P")j", "", "",
       "/settings/destination_folder: unknown folder token <ProgramFile>"},
      {"token the install folder cannot use", R"j("destination_folder": "<InstallFolder>\\P")j", "", "",
       "/settings/destination_folder: folder token <InstallFolder> is not known here"},
      {"unknown registry root", "",
       R"j("registry": [{"key": "HKEY_LOCAL_MACHIN\\Software\\P", "name": "N", "data": "d"}])j", "",
       "/lists/registry/0/key: unknown root key \"HKEY_LOCAL_MACHIN\""},
      {"registry key without a subkey", "", R"j("registry": [{"key": "HKCU", "name": "N", "data": "d"}])j", "",
       "/lists/registry/0/key: a key is a root key, '\\' and a subkey"},
      {"unknown registry type", "",
       R"j("registry": [{"key": "HKCU\\Software\\P", "name": "N", "data": "d", "type": "Expandable String"}])j", "",
       "/lists/registry/0/type: unknown value type \"Expandable String\""},
      {"registry type of another tool", "",
       R"j("registry": [{"key": "HKCU\\Software\\P", "values": [{"name": "N", "data": "1", "type": "Number"}]}])j", "",
       "/lists/registry/0/values/0/type: unknown value type \"Number\""},
      {"DWORD data that is no decimal number", "",
       R"j("registry": [{"key": "HKCU\\Software\\P", "name": "N", "data": "0x10", "type": "DWORD"}])j", "",
       "/lists/registry/0/data: DWORD data is a decimal number"},
      {"binary data that is no hex bytes", "",
       R"j("registry": [{"key": "HKCU\\Software\\P", "name": "N", "data": "0A1B", "type": "Binary/Hex"}])j", "",
       "/lists/registry/0/data: Binary/Hex data is two-digit hexadecimal bytes"},
      {"show command that is no number or name", "",
       R"j("desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "App", "show_command": "normall"}])j",
       "", "/lists/desktop_shortcuts/0/show_command: unknown name \"normall\": expected a number or hidden, normal"},
      {"INI entries without their file", "", R"j("ini_entries": [{"section": "S", "keys": {"k": "v"}}])j", "",
       "/lists/ini_entries: INI entries need the file they go into: set /settings/ini_file_path"},
      {"group name longer than a folder below the Programs folder can be", "",
       R"j("group_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "App"}])j",
       R"j(, "strings": {"program_group_name": ")j" + std::string(330, 'g') + "\"}",
       "/strings/program_group_name: name of 330 bytes"},
      {"group name and shortcut name too long together", "",
       R"j("group_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": ")j" + std::string(60, 'n') + "\"}]",
       R"j(, "strings": {"program_group_name": ")j" + std::string(100, 'g') + "\"}",
       "/lists/group_shortcuts/0/name: the group folder, this name and \".lnk\" take more than 159"},
      {"shortcut name with a character Windows refuses", "",
       R"j("desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "A: B"}])j", "",
       "/lists/desktop_shortcuts/0/name: contains ':'"},
      {"product name too long for the install folder made from it", "", "",
       R"j(, "strings": {"product_name": ")j" + std::string(240, 'p') + "\"}",
       "/strings/product_name: name of 240 bytes: the folders made from it hold at most 236"},
      {"product name that cannot be a folder name", "", "", R"j(, "strings": {"product_name": "A/B"})j",
       "/strings/product_name: contains '/'"},
      {"page type that is no number or name", "", "", R"j(, "pages": [{"type": "licence"}])j",
       "/pages/0/type: unknown name \"licence\""},
      {"setting name of another setting", R"j("replace_mode": "wizard97")j", "", "",
       "/settings/replace_mode: unknown name \"wizard97\""},
  };
  for (const Mistake& c : cases) {
    // All cases share the same two checks, so without this trace a failure would not tell which
    // description caused it.
    SCOPED_TRACE(c.what);
    Read r = read(description(c.settings, c.lists, c.more));
    EXPECT_EQ(r.ok, 0);
    // rfind with position 0 can match only at the start, so this is a "starts with" test: the JSON
    // path must be exact, while any text after the expected part is free.
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
  }
}

TEST(AuthorMistakes, FileRowsNeedAPayload) {
  Read r;
  // Calls the reader directly because description() adds a payload to whatever it is given, and
  // this case needs one without.
  r.ok = read_package_description(R"j({"lists": {"file_list": [{"source": "\\a.txt", "destination": "<Win>\\a.txt"}]}})j",
                                  package_folder().string(), &r.model, &r.error);
  EXPECT_EQ(r.ok, 0);
  // Here the whole message is compared, not just its start.
  EXPECT_EQ(r.error, "/lists/file_list/0: the file list names files, but the description has no payload (give /payload/folder)");
  // Files the package takes from beside the program are the author's to provide.
  r.ok = read_package_description(
      R"j({"settings": {"payload_source": "cabinets"}, "lists": {"file_list": [{"source": "\\a.txt", "destination": "<Win>\\a.txt"}]}})j",
      package_folder().string(), &r.model, &r.error);
  // The same file row is accepted once the payload source is "cabinets", so the refusal above
  // depends on that setting and not on the row itself.
  EXPECT_EQ(r.ok, 1) << r.error;
}

// What a package may mean packs, and the author is told.
TEST(AuthorMistakes, WhatAPackageMayMeanIsAWarning) {
  const std::string row = good_row;
  // Two doubtful points in one description: registry data that looks like a token but may be plain
  // HTML, and a page count that differs from the single page listed. The file row is valid, so it
  // adds no warning.
  Read r = read(description(R"j("page_count": 3)j",
                            R"j("file_list": [)j" + row +
                                R"j(], "registry": [{"key": "HKCU\\Software\\P", "name": "Page", "data": "<html>"}])j",
                            R"j(, "pages": [{"type": "welcome"}])j"));
  ASSERT_EQ(r.ok, 1) << r.error;
  // Comparing the whole vector fixes the order as well, with the list warning ahead of the
  // settings one, and shows that nothing else is warned about.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "/lists/registry/0/data: unknown folder token <html>: written as it stands",
                            "/settings/page_count: page_count 3 does not match the 1 pages given (leave it out: it follows /pages)"}));
  // The warning changes nothing: the author's 3 is kept and not replaced by the 1 page counted.
  EXPECT_EQ(r.model.settings.page_count, 3);
}

// In a double-byte code page a character's second byte may be the byte of
// '\\' (0x5C in the Japanese 表 and ソ): such a name is no path, while a
// real '\\' still is one.
TEST(AuthorMistakes, SecondBytesOfDoubleByteCharactersAreNoSeparators) {
  // The fragment breaks off inside the name's quotes; each use below adds a name and closes the
  // string, the object and the list.
  const std::string shortcut = R"j("desktop_shortcuts": [{"label": "l", "target": "<InstallFolder>\\app.txt", "name": ")j";
  const std::string japanese = R"j(, "string_encoding": "cp932")j";
  // In code page 932 the first character is the bytes 95 5C and the third is 83 5C. A check that
  // went byte by byte would see two backslashes in this name and refuse it.
  Read ok = read(description("", shortcut + "\u8868\u793a\u30bd\u30d5\u30c8\"}]", japanese));
  EXPECT_EQ(ok.ok, 1) << ok.error;
  // Four backslashes in the C++ literal are two in the JSON and one in the name. Encoded, the name
  // is 95 5C 5C 83 5C, where only the middle 5C is a character of its own, and that one must still
  // be found.
  Read bad = read(description("", shortcut + "\u8868\\\\\u30bd\"}]", japanese));
  EXPECT_EQ(bad.ok, 0);
  EXPECT_NE(bad.error.find("/lists/desktop_shortcuts/0/name: contains '\\'"), std::string::npos) << bad.error;
}

// Raw row text is written as it stands: tests build malformed rows with it.
TEST(AuthorMistakes, RawRowsAreNotChecked) {
  // A row given as a string instead of an object skips the checks. These hold a source outside the
  // payload, an unknown token, a missing destination, an unknown root and an unknown type, which
  // the object form refuses in the tests above.
  Read r = read(description("", R"j("file_list": ["\\nowhere.txt;<Nowhere>\\x;0;0;0;;;;;0", "\\a.txt"],
                                  "registry": ["HKLX\\S;N;d;Number;N"])j"));
  ASSERT_EQ(r.ok, 1) << r.error;
  // Rows are joined unchanged, each followed by '|', the last one included.
  EXPECT_EQ(r.model.slots["file_list"], "\\nowhere.txt;<Nowhere>\\x;0;0;0;;;;;0|\\a.txt|");
}

// Unlike Mistake, this holds two complete descriptions, ready to be read as they are.
struct SameRows {
  const char* what;
  std::string short_form;  // settings, lists, more: the named or short form
  std::string long_form;   // the numbers and the long form
};

TEST(AuthorForms, NamedAndShortFormsWriteWhatTheLongFormWrites) {
  const std::string row = good_row;
  auto with = [](const std::string& settings, const std::string& lists, const std::string& more = "") {
    return description(settings, lists, more);
  };
  // A name stands for a number of its own field: "maximized" is 3 for a shortcut, while
  // "minimized" is 2 for a program. These are the package's numbers and need not be those of
  // Windows, where a shared service process is 0x20 and not the 1 written here. In the registry
  // case view64 stands once beside the key and must reach both values. In the last case the list
  // made from the payload must give app.txt, then bin\tool.dll with its override, then the extra
  // rows, and "destination_2000" must land in the same column as "destination_index_3".
  const SameRows cases[] = {
      {"setting names", with(R"j("replace_mode": "ask", "wizard_style": "aero", "background_fill": "gradient", "finish_program_show_command": "maximized")j", ""),
       with(R"j("replace_mode": 3, "wizard_style": 3, "background_fill": 1, "finish_program_show_command": 3)j", "")},
      {"page types and program show commands",
       with("", "", R"j(, "pages": [{"type": "license"}, {"type": "progress"}], "programs": [{"path": "<InstallFolder>\\app.txt", "show_command": "minimized", "install_condition": "with_previous"}])j"),
       with("", "", R"j(, "pages": [{"type": 1}, {"type": 7}], "programs": [{"path": "<InstallFolder>\\app.txt", "show_command": 2, "install_condition": 1}])j")},
      {"shortcut show command", with("", R"j("desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "A", "show_command": "maximized"}])j"),
       with("", R"j("desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": "A", "show_command": 3}])j")},
      {"service fields", with("", R"j("service_files": [{"source": "\\app.txt", "service_name": "S", "start_type": "demand", "error_control": "normal", "service_type": "share_process"}])j"),
       with("", R"j("service_files": [{"source": "\\app.txt", "service_name": "S", "start_type": 3, "error_control": 1, "service_type": 1}])j")},
      {"registry values under their key, short root and system type names",
       with("", R"j("registry": [{"key": "HKLM\\Software\\P", "view64": true, "values": [
                 {"name": "A", "data": "a"}, {"name": "D", "data": "7", "type": "REG_DWORD"}]}])j"),
       with("", R"j("registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\P", "name": "A", "data": "a", "view64": true},
                 {"key": "HKEY_LOCAL_MACHINE\\Software\\P", "name": "D", "data": "7", "type": "DWORD", "view64": true}])j")},
      {"file list made from the payload",
       with("", R"j("file_list": {"destination": "<InstallFolder>", "files": {"bin\\tool.dll": {"shared": true, "destination_2000": "<Sys>\\tool.dll"}},
                 "rows": [{"folder": "<InstallFolder>\\logs"}]})j"),
       with("", R"j("file_list": [)j" + row + R"j(, {"source": "\\bin\\tool.dll", "destination": "<InstallFolder>\\bin\\tool.dll", "shared": true, "destination_index_3": "<Sys>\\tool.dll"},
                 {"folder": "<InstallFolder>\\logs"}])j")},
  };
  for (const SameRows& c : cases) {
    SCOPED_TRACE(c.what);
    // Both forms are read against the same payload folder, so a difference can come only from the
    // descriptions.
    Read named = read(c.short_form), numbered = read(c.long_form);
    // A refused description ends the whole test here, since comparing its half-filled model would
    // say nothing; a mere difference in bytes below lets the remaining cases run.
    ASSERT_EQ(named.ok, 1) << named.error;
    ASSERT_EQ(numbered.ok, 1) << numbered.error;
    // Compares the complete setup data, so a short form that also changed some unrelated setting
    // or list would be noticed.
    EXPECT_EQ(setup_data_bytes(named.model), setup_data_bytes(numbered.model));
  }
}

TEST(AuthorForms, FileListOverridesNameFilesOfThePayload) {
  // The override says tools.dll where the payload has tool.dll. It has to be refused: if it were
  // skipped, the package would build with the real file left unshared and the author would not
  // learn of it.
  Read r = read(description("", R"j("file_list": {"destination": "<InstallFolder>", "files": {"bin\\tools.dll": {"shared": true}}})j"));
  EXPECT_EQ(r.ok, 0);
  // The path in the error shows the key after JSON decoding, with a single backslash, as the
  // doubled one in this C++ literal spells.
  EXPECT_EQ(r.error.rfind("/lists/file_list/files/bin\\tools.dll: \"bin\\tools.dll\" is not a file of the payload", 0), 0u)
      << r.error;
}

}  // namespace
