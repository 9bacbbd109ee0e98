// The package description: structured rows become the row formats the stub
// reads, and bad descriptions are refused with the field, reason and place.
#include <gtest/gtest.h>

#include <string>

#include "actions/uninstaller_data.h"
#include "base/icon_block.h"
#include "builder/byte_append.h"
#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"

namespace {

// Reads a description that must be accepted. The check is an EXPECT because the function returns a
// value, so after a failure the caller still gets the model as far as it was filled. Relative file
// names in the text are looked up from the test's temporary folder.
PackageModel read_ok(const std::string& text) {
  PackageModel model;
  std::string error;
  EXPECT_EQ(read_package_description(text, PENDREL_TEST_TMP, &model, &error), 1) << error << "\n" << text;
  return model;
}

// The rows of a package whose files and INI file the author provides
// beside the program, so that only the row formats count.
std::string slot_of(const std::string& lists, const char* slot) {
  // The lists text is pasted in as it stands, so it has to be a complete JSON object with its
  // braces.
  PackageModel m = read_ok(R"j({"settings": {"payload_source": 1, "ini_file_path": "<Win>\\x.ini"}, "lists": )j" +
                           lists + "}");
  return m.slots[slot];
}

// The slot is named apart from the list because the two can differ: dotnet_assemblies spreads each
// row over three slots, for the path, the options and the flags, and each of them gets a case of
// its own.
struct RowCase {
  const char* lists;   // the "lists" object
  const char* slot;    // where the text lands
  const char* text;    // what the stub will read
};

TEST(Description, StructuredRowsBecomeTheRowFormats) {
  // The lists end in different ways. Most rows close with '|', path_folders only puts ';' between
  // its names, and volume_file_lists closes each name with ';' and each list with '|'. A text
  // inside an array is copied and then closed like any row, while a text given for the whole list
  // is copied with nothing added, as in "a;b|no end". In INI keys null gives "gone=" with nothing
  // after it. The flags 65541 do not fit 16 bits and must arrive whole.
  const RowCase cases[] = {
      {R"j({"file_list": [{"source": "\\sub\\app.exe", "destination": "<LocalAppData>\\sub\\app.exe", "newer_destinations": ["", "", "", ""]}]})j",
       "file_list", "\\sub\\app.exe;<LocalAppData>\\sub\\app.exe;0;0;0;???;;;;0|"},
      {R"j({"file_list": [{"source": "\\a.dll", "destination": "<Sys>\\a.dll", "newer_destinations": "?<Win>\\a.dll??",
           "set_attributes": true, "attributes": 1, "never_overwrite": true, "only_64bit": true, "shared": true,
           "destination_index_3": "x", "destination_index_2": "y", "destination_index_1": "z"}]})j",
       "file_list", "\\a.dll;<Sys>\\a.dll;1;1;18;?<Win>\\a.dll??;x;y;z;1|"},
      {R"j({"file_list": [{"folder": "<ProgramFiles>\\Empty"}, "raw row"]})j", "file_list",
       ";<ProgramFiles>\\Empty;0;0;0;;;;;0|raw row|"},
      {R"j({"file_list": "a;b|no end"})j", "file_list", "a;b|no end"},
      {R"j({"com_server_files": [{"source": "\\x.dll", "is_64bit": true}, {"source": "\\y.dll"}]})j", "com_server_files",
       "\\x.dll;Y|\\y.dll;N|"},
      {R"j({"service_files": [{"source": "\\svc.exe", "service_name": "Svc", "display_name": "The Service",
           "service_type": 1, "start_type": 3, "interactive": 1, "error_control": 2, "replace": 1}]})j",
       "service_files", "\\svc.exe;Svc;The Service;;;1;3;1;2;1;|"},
      {R"j({"carry_over_list": ["settings.ini", "data\\*.db"]})j", "carry_over_list", "settings.ini|data\\*.db|"},
      {R"j({"carry_over_list": [{"file": "a.ini"}, {"file": "logs\\*.log"}, {"folder": "data"}, "0;raw"]})j",
       "carry_over_list", "0;a.ini|0;logs\\*.log|1;data|0;raw|"},
      {R"j({"previous_install_delete_list": [{"file": "old\\*.tmp"}, {"folder": "old"}]})j",
       "previous_install_delete_list", "0;old\\*.tmp|1;old|"},
      {R"j({"path_folders": ["<InstallFolder>", "<InstallFolder>\\bin"]})j", "path_folders",
       "<InstallFolder>;<InstallFolder>\\bin"},
      {R"j({"volume_file_lists": [["a.cab", "b.txt"], ["c.bin"]]})j", "volume_file_lists", "a.cab;b.txt;|c.bin;"},
      {R"j({"ini_entries": [{"section": "S", "keys": {"k": "v", "gone": null}}, {"section": "Drop"}]})j", "ini_entries",
       "[S]\r\nk=v\r\ngone=\r\n[Drop]\r\n"},
      {R"j({"dotnet_assemblies": [{"path": "<InstallFolder>\\a.dll", "options": "A, Version=1", "flags": 5}]})j",
       "dotnet_assembly_files", "<InstallFolder>\\a.dll|"},
      {R"j({"dotnet_assemblies": [{"path": "p", "options": "A, Version=1", "flags": 5}]})j", "dotnet_assembly_options",
       "A, Version=1|"},
      {R"j({"dotnet_assemblies": [{"path": "p", "flags": 65541}]})j", "dotnet_assembly_flags", "65541|"},
  };
  for (const RowCase& c : cases) {
    // The cases share one assertion, so the trace is what tells which list failed.
    SCOPED_TRACE(c.lists);
    EXPECT_EQ(slot_of(c.lists, c.slot), c.text);
  }
}

// These lists are kept as separate rows whose number goes into a settings field, except for the
// registry, whose rows are joined into one block.
TEST(Description, CountedListsAndRegistryRows) {
  PackageModel m = read_ok(R"j({"lists": {
    "desktop_shortcuts": [{"label": "l", "target": "<InstallFolder>\\app.exe", "arguments": "-x", "name": "App",
                           "icon_file": "<InstallFolder>\\app.ico", "icon_index": 2, "start_folder": "<InstallFolder>",
                           "hot_key": "F5", "show_command": 3},
                          {"target": "t", "name": "n"}, "raw;row"],
    "taskbar_pins": [{"path": "<InstallFolder>\\app.exe"}],
    "registry": [{"key": "HKEY_CURRENT_USER\\Software\\S", "name": "(Default)", "data": "<ProgramFiles>\\S"},
                 {"key": "HKEY_CURRENT_USER\\Software\\S", "name": "B", "data": [10, 27], "type": "Binary/Hex", "view64": true},
                 {"key": "HKEY_CURRENT_USER\\Software\\S", "name": "M", "data": ["one", "two"], "type": "Multiple Strings"},
                 "HKEY_CURRENT_USER;Name;x;String;N"]}})j");
  const std::vector<std::string>& desktop = m.lists["desktop_shortcuts"];
  ASSERT_EQ(desktop.size(), 3u);
  // Nine fields in a fixed order, each closed by ';', whatever order the JSON keys have.
  EXPECT_EQ(desktop[0], "l;<InstallFolder>\\app.exe;-x;App;<InstallFolder>\\app.ico;2;<InstallFolder>;F5;3;");
  // Fields left out stay empty but keep their places: the label is empty, the target is second,
  // the arguments are empty and the name is still fourth.
  EXPECT_EQ(desktop[1], ";t;;n;;;;;");
  EXPECT_EQ(desktop[2], "raw;row");
  // The count was not set, so it follows the list, and the raw row counts like the others.
  EXPECT_EQ(m.settings.desktop_shortcut_count, 3);
  EXPECT_EQ(m.lists["taskbar_pins"][0], ";<InstallFolder>\\app.exe;");
  EXPECT_EQ(m.settings.taskbar_pin_count, 1);
  // A row is key, name, data, type and the 64-bit switch as Y or N. The bytes 10 and 27 become the
  // hexadecimal text "0A 1B", and several strings are joined by line breaks. A type left out means
  // String, a switch left out means N. The block ends in a NUL, which is added separately because
  // a std::string made from a literal stops before it.
  EXPECT_EQ(m.blocks[registry_block],
            std::string("HKEY_CURRENT_USER\\Software\\S;(Default);<ProgramFiles>\\S;String;N|"
                        "HKEY_CURRENT_USER\\Software\\S;B;0A 1B;Binary/Hex;Y|"
                        "HKEY_CURRENT_USER\\Software\\S;M;one\r\ntwo;Multiple Strings;N|"
                        "HKEY_CURRENT_USER;Name;x;String;N|") + '\0');
}

// A count that is set is taken as it stands, even when it is larger than the list or negative.
// This lets a test describe a package whose counts and lists disagree.
TEST(Description, ExplicitCountsWinOverListLengths) {
  PackageModel m = read_ok(R"j({"settings": {"page_count": 25, "program_count": -1, "desktop_shortcut_count": 7},
                               "pages": [{"title": "only"}], "lists": {"desktop_shortcuts": ["a"]}})j");
  EXPECT_EQ(m.settings.page_count, 25);
  EXPECT_EQ(m.settings.program_count, -1);
  EXPECT_EQ(m.settings.desktop_shortcut_count, 7);
  // The page list is not padded to the count: 25 pages are announced and one is described.
  EXPECT_EQ(m.pages.size(), 1u);
}

TEST(Description, LatinOneWritesAnyByte) {
  PackageModel m = read_ok(R"j({"string_encoding": "latin1", "strings": {"product_name": "\u0080\u0081\u00ff"}})j");
  EXPECT_EQ(m.slots["product_name"], "\x80\x81\xff");
}

struct CodePageCase {
  const char* encoding;
  const char* utf8;   // the description's text
  const char* bytes;  // what the package holds
};

TEST(Description, TextsInEveryWindowsCodePage) {
  // In cp1258 one character can need two bytes: U+1EC7 has no code of its own and is split into
  // \xea for the letter with its circumflex and \xf2 for the dot below. In the double-byte pages a
  // trail byte may look like plain text, as the v in "\x83v" or the brace in "\xb5{", so the
  // expected text can't be read letter by letter.
  const CodePageCase cases[] = {
      {"cp1252", "Caf\u00e9 \u20ac \u2122", "Caf\xe9 \x80 \x99"},
      {"cp1250", "Za\u017c\u00f3\u0142\u0107", "Za\xbf\xf3\xb3\xe6"},
      {"cp1251", "\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430", "\xcf\xf0\xee\xe3\xf0\xe0\xec\xec\xe0"},
      {"cp1253", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", "\xc5\xeb\xeb\xdc\xe4\xe1"},
      {"cp1254", "\u0130stanbul \u011f\u015f", "\xddstanbul \xf0\xfe"},
      {"cp1255", "\u05e9\u05dc\u05d5\u05dd", "\xf9\xec\xe5\xed"},
      {"cp1256", "\u0645\u0631\u062d\u0628\u0627", "\xe3\xd1\xcd\xc8\xc7"},
      {"cp1257", "\u0160iauliai \u0117", "\xd0iauliai \xeb"},
      {"cp1258", "Vi\u1ec7t", "Vi\xea\xf2t"},
      {"cp874", "\u0e44\u0e17\u0e22", "\xe4\xb7\xc2"},
      // Double-byte code pages: "program" in each, and in 932 a name whose
      // trail byte is the backslash (0x5C), which the stub's paths must keep.
      {"cp932", "\u30d7\u30ed\u30b0\u30e9\u30e0", "\x83v\x83\x8d\x83O\x83\x89\x83\x80"},
      {"cp932", "\u8868\u30bd", "\x95\x5c\x83\x5c"},
      {"cp936", "\u7a0b\u5e8f", "\xb3\xcc\xd0\xf2"},
      {"cp949", "\ud504\ub85c\uadf8\ub7a8", "\xc7\xc1\xb7\xce\xb1\xd7\xb7\xa5"},
      {"cp950", "\u7a0b\u5f0f", "\xb5{\xa6\xa1"},
  };
  for (const CodePageCase& c : cases) {
    PackageModel m = read_ok(std::string("{\"string_encoding\": \"") + c.encoding + "\", \"strings\": {\"product_name\": \"" +
                             c.utf8 + "\"}}");
    EXPECT_EQ(m.slots["product_name"], c.bytes) << c.encoding << " " << c.utf8;
  }
}

// Joins n copies of s; zero or a negative n gives an empty text. The bad page_type case uses it to
// write 40 zeros and adds one more, 41 elements where 20 are allowed.
std::string repeat(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// The description is a std::string because some cases are put together at run time, such as the
// title of 260 characters.
struct ErrorCase {
  std::string description;
  const char* message;  // the error must contain this
};

// Each case breaks one rule. The message must start from the path of the offending field, or from
// line and column when the text is not JSON at all, so that an author can find the place.
TEST(Description, BadDescriptionsNameTheFieldAndTheReason) {
  // In the first case the second comma is wrong. It is column 21 counted from 1, and byte 38
  // counted from 0: 18 bytes in the two lines before it and 20 on its own line. Several cases sit
  // right at a limit: 4294967296 is one more than 32 bits hold, and 260 characters leave no room
  // for the NUL in char[260]. "0x-1" and "0x 1" matter because the C library's number readers
  // accept a sign or a blank. An empty registry list still clashes with a registry block.
  const ErrorCase cases[] = {
      {"{\n  \"settings\": {\n    \"page_count\": 2,,\n  }\n}", "line 3, column 21 (byte 38): syntax error"},
      {"{\"settings\": {\"bogus\": 1}}", "/settings/bogus: unknown setting"},
      {"{\"settings\": {\"page_count\": \"two\"}}", "/settings/page_count: expected an integer"},
      {"{\"settings\": {\"page_count\": 4294967296}}", "/settings/page_count: value 4294967296 is outside"},
      {"{\"settings\": {\"page_count\": \"0xzz\"}}", "/settings/page_count: bad hexadecimal number"},
      {"{\"settings\": {\"page_count\": \"0x-1\"}}", "/settings/page_count: bad hexadecimal number"},
      {"{\"settings\": {\"page_count\": \"0x 1\"}}", "/settings/page_count: bad hexadecimal number"},
      {"{\"settings\": {\"background_title\": \"" + std::string(260, 'x') + "\"}}",
       "/settings/background_title: text of 260 bytes does not fit char[260] (at most 259)"},
      {"{\"settings\": {\"page_type\": [" + repeat("0,", 40) + "0]}}", "/settings/page_type: at most 20 elements"},
      {"{\"settings\": {\"custom_font\": {\"face\": \"x\"}}}", "/settings/custom_font/face: unknown key"},
      {"{\"settings\": {\"reserved_7924\": \"0102030405\"}}", "/settings/reserved_7924: at most 4 bytes"},
      {"{\"strings\": {\"product_nam\": \"x\"}}", "/strings/product_nam: unknown string-table slot"},
      {"{\"strings\": {\"page_title\": \"x\"}}", "/strings/page_title: not a single-string slot"},
      {"{\"strings\": {\"product_name\": \"a\\u0000b\"}}", "/strings/product_name: contains a NUL character"},
      {"{\"strings\": {\"product_name\": \"\\u4e2d\"}}", "/strings/product_name: character U+4E2D has no code in cp1252"},
      {"{\"string_encoding\": \"cp1251\", \"strings\": {\"product_name\": \"\\u00e9\"}}",
       "/strings/product_name: character U+00E9 has no code in cp1251"},
      {"{\"string_encoding\": \"cp932\", \"strings\": {\"product_name\": \"\\u0416\\uac00\"}}",
       "/strings/product_name: character U+AC00 has no code in cp932"},
      {"{\"string_encoding\": \"cp1251\", \"strings\": {\"product_name\": \"\\u0106\"}}",
       "/strings/product_name: character U+0106 has no code in cp1251"},
      {"{\"string_encoding\": \"utf-8\"}", "/string_encoding: expected one of cp1252, latin1, cp1250"},
      {"{\"strings\": {\"program_group_name\": \"G\"}}", "/strings/program_group_name: the name is read only when"},
      {"{\"messages\": {\"confirm\": {\"title\": \"x\"}}}", "/messages/confirm: unknown message"},
      {"{\"pages\": [{\"titel\": \"x\"}]}", "/pages/0/titel: unknown key"},
      {"{\"settings\": {\"page_type\": [1]}, \"pages\": [{\"type\": 3}]}", "/pages/0/type: also set as a whole by /settings/page_type"},
      {"{\"lists\": {\"file_list\": [{\"source\": \"a;b\", \"destination\": \"d\"}]}}",
       "/lists/file_list/0/source: contains ';'"},
      {"{\"lists\": {\"file_list\": [{\"destination\": \"d\"}]}}", "/lists/file_list/0: give either source"},
      {"{\"lists\": {\"registry\": [{\"key\": \"k\", \"data\": \"a|b\"}]}}", "/lists/registry/0/data: contains '|'"},
      {"{\"lists\": {\"carry_over_list\": [{\"file\": \"a\", \"folder\": \"b\"}]}}",
       "/lists/carry_over_list/0: give either file"},
      {"{\"lists\": {\"previous_install_delete_list\": [{\"file\": \"a|b\"}]}}",
       "/lists/previous_install_delete_list/0/file: contains '|'"},
      {"{\"lists\": {\"desktop_shortcuts\": [7]}}", "/lists/desktop_shortcuts/0: expected a row object"},
      {"{\"lists\": {\"desktop_shortcut\": []}}", "/lists/desktop_shortcut: unknown list"},
      {"{\"blocks\": {\"icon_block\": {\"file\": \"no-such-file.bin\"}}}", "/blocks/icon_block/file: cannot read file"},
      {"{\"blocks\": {\"icon_block\": {\"hex\": \"0g\"}}}", "/blocks/icon_block/hex: not a hexadecimal digit"},
      {"{\"blocks\": {\"registry_block\": {\"text\": \"x\"}}, \"lists\": {\"registry\": []}}",
       "/lists/registry: also given as /blocks/registry_block"},
      {"{\"payload\": {\"folder\": \"no-such-folder\"}}", "/payload/folder: not a folder"},
      {"{\"payload\": {\"compression\": \"quantum:9\"}}", "/payload/compression: expected none, mszip"},
      {"{\"payload\": {\"compression\": \"quantum:22\"}}", "/payload/compression: expected none, mszip"},
      {"{\"payload\": {\"compression\": \"lzx/0\"}}", "/payload/compression: expected none, mszip"},
      {"{\"payload\": {\"compression\": \"lzx:21/10\"}}", "/payload/compression: expected none, mszip"},
      {"{\"payload\": {\"compression\": \"none/1\"}}", "/payload/compression: expected none, mszip"},
      {"{\"payload\": {\"compression\": \"mszip/\"}}", "/payload/compression: expected none, mszip"},
      {"{\"resources\": [{\"type\": \"IDR_CAB1\", \"data\": {\"text\": \"x\"}}]}", "/resources/0/type: made by the builder"},
      {"{\"settngs\": {}}", "/settngs: unknown key"},
      {"[1, 2]", "/: expected an object"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.description);
    // A fresh model for each case, so nothing read before one error can affect the next.
    PackageModel model;
    std::string error;
    EXPECT_EQ(read_package_description(c.description, PENDREL_TEST_TMP, &model, &error), 0);
    // Only a part of the message is compared, so the wording after it may change without touching
    // this table.
    EXPECT_NE(error.find(c.message), std::string::npos) << "error: " << error;
  }
}

}  // namespace

namespace {

// A 16 x 16, 32-bit icon file: directory, one entry, bitmap header, colour
// bits and mask bits.
std::string sixteen_pixel_icon() {
  // The image is built first because the directory entry in front of it has to state its size.
  std::string image;
  append_le32(&image, icon_image_header_size);
  append_le32(&image, 16);
  append_le32(&image, 32);  // twice the height: colour and mask
  append_le16(&image, 1);
  append_le16(&image, 32);
  // The fields so far take 16 bytes, and these 24 zeros complete the header's 40.
  image += std::string(24, '\0');
  image += std::string(16 * 16 * 4, '\x55');
  // A mask row of 16 pixels needs 2 bytes, but bitmap rows are padded to 4, hence 16 * 4 = 64
  // bytes.
  image += std::string(16 * 4, '\0');
  std::string ico;
  // The icon directory: a reserved zero, type 1 for icons, and one image.
  append_le16(&ico, 0);
  append_le16(&ico, 1);
  append_le16(&ico, 1);
  // Width and height of 16, then a colour count and a reserved byte of zero. The length is given
  // because the text contains NULs.
  ico += std::string("\x10\x10\x00\x00", 4);
  append_le16(&ico, 1);
  append_le16(&ico, 32);
  append_le32(&ico, static_cast<uint32_t>(image.size()));
  // The image starts after the 6-byte directory and its one 16-byte entry, at offset 22.
  append_le32(&ico, 22);
  return ico + image;
}

// Reads the little-endian 32-bit field at a byte offset of the block.
uint32_t u32(const std::string& b, size_t at) { return string_le32(b, at); }

// Reads a generated icon through a file name relative to the description's folder, checks the
// block field by field, and then has a file refused that is no icon.
TEST(Description, IconFileBecomesTheIconBlock) {
  std::filesystem::path folder = test_folder("icon");
  write_text(folder / "app.ico", sixteen_pixel_icon());
  PackageModel m;
  std::string error;
  ASSERT_EQ(read_package_description(R"j({"icon": {"file": "app.ico"}})j", folder.string(), &m, &error), 1) << error;
  const std::string& block = m.blocks[icon_block];
  // 32 bytes of block header and the 1128 bytes of the image: 40 of header, 1024 of colours and 64
  // of mask.
  ASSERT_EQ(block.size(), 1160u);
  EXPECT_EQ(u32(block, 0), 16u);
  EXPECT_EQ(u32(block, 4), 16u);
  EXPECT_EQ(u32(block, 8), 32u);
  // The address itself is not fixed by the test. The checks below use only its distance to the
  // other addresses, which is what places the parts of the image.
  EXPECT_NE(u32(block, 12), 0u);                 // an image is present
  EXPECT_EQ(u32(block, 16), 1128u);
  EXPECT_EQ(u32(block, 20), u32(block, 12));     // header address = image address
  EXPECT_EQ(u32(block, 24) - u32(block, 12), icon_image_header_size);
  // The mask follows the colour bits, 40 + 1024 = 1064 bytes after the start of the image.
  EXPECT_EQ(u32(block, 28) - u32(block, 12), icon_image_header_size + 1024u);
  // The image goes into the block unchanged, so it equals the icon file from offset 22 on.
  EXPECT_EQ(block.substr(icon_block_header_size), sixteen_pixel_icon().substr(22));

  write_text(folder / "bad.ico", "\x89PNG not an icon");
  EXPECT_EQ(read_package_description(R"j({"icon": {"file": "bad.ico"}})j", folder.string(), &m, &error), 0);
  EXPECT_NE(error.find("/icon/file: not an icon file"), std::string::npos) << error;
}

}  // namespace

namespace {

// The uninstaller's settings block has no fixed size, because its text pushes everything behind it
// along. The test therefore works out the offsets from the text's length and checks the parts one
// after the other.
TEST(Description, UninstallerProgramAndSettingsBlock) {
  PackageModel m = read_ok(R"j({"uninstaller": {"path": "<ProgramFiles>\\S\\uninst.exe", "program": {"hex": "4d 5a"},
      "settings_block": {"layout": 1, "text": "Sample", "paths": ["<ProgramFiles>\\S\\app.exe", "app.exe"],
                         "tail": {"hex": "ab cd"}}}})j");
  // Nothing under settings asks for an uninstaller; describing one is enough to switch it on.
  EXPECT_EQ(m.settings.create_uninstaller, 1);
  EXPECT_STREQ(m.settings.uninstaller_path, "<ProgramFiles>\\S\\uninst.exe");
  EXPECT_EQ(m.blocks[uninstaller_program_block], std::string("MZ"));
  const std::string& b = m.blocks[uninstaller_data_block];
  const size_t base = uninstaller_text_offset_long + 7;  // after "Sample" and its NUL
  // The record with the two paths starts at base and ends with the 4-byte redirection field. The
  // tail's bytes come straight after it.
  const size_t end = base + uninstaller_redirection_offset + 4;
  // This has to hold before the checks below, which read at computed offsets. The 2 is the tail,
  // AB CD.
  ASSERT_EQ(b.size(), end + 2);
  // The layout flag is a little-endian 32-bit 1. Texts with NULs in them are given their length,
  // or they would end at the first one.
  EXPECT_EQ(b.substr(uninstaller_layout_flag_offset, 4), std::string("\1\0\0\0", 4));
  // Layout 1 puts the text at the long offset, so the place of the short layout stays zero.
  EXPECT_EQ(b.substr(uninstaller_text_offset_short, 60), std::string(60, '\0'));
  EXPECT_EQ(b.substr(uninstaller_text_offset_long, 7), std::string("Sample\0", 7));
  EXPECT_EQ(b.substr(base, 4), std::string("\1\0\0\0", 4));
  // Comparing as a C string stops at the path's NUL, so this says nothing about the bytes that
  // fill the rest of the field.
  EXPECT_STREQ(b.c_str() + base + uninstaller_first_path_offset, "<ProgramFiles>\\S\\app.exe");
  EXPECT_STREQ(b.c_str() + base + uninstaller_second_path_offset, "app.exe");
  EXPECT_EQ(b.substr(base + uninstaller_redirection_offset, 4), std::string(4, '\0'));
  EXPECT_EQ(b.substr(end), "\xab\xcd");

  // An empty settings block still gives a block: zeros up to the layout flag, a flag of 0, the
  // lone NUL of an empty text and four zero bytes in place of the record with its paths.
  PackageModel bare = read_ok(R"j({"settings": {"create_uninstaller": 0}, "uninstaller": {"settings_block": {}}})j");
  EXPECT_EQ(bare.settings.create_uninstaller, 0);  // an explicit setting wins
  EXPECT_EQ(bare.blocks[uninstaller_data_block],
            std::string(uninstaller_layout_flag_offset, '\0') + std::string(4, '\0') + '\0' + std::string(4, '\0'));

  // The record has places for two paths, so a third must be refused rather than dropped.
  PackageModel wrong;
  std::string error;
  EXPECT_EQ(read_package_description(R"j({"uninstaller": {"settings_block": {"paths": ["a", "b", "c"]}}})j",
                                     PENDREL_TEST_TMP, &wrong, &error), 0);
  EXPECT_NE(error.find("/uninstaller/settings_block/paths"), std::string::npos) << error;
}

}  // namespace
