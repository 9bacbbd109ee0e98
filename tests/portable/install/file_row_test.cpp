// The file list's rows: fields, the parsing rules that decide which fields
// are read, per-version destinations, 64/32-bit rows and the length limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/text_case.h"
#include "base/windows_versions.h"
#include "install/file_list.h"

namespace {

FileRow parse(const std::string& row, int os = 7, int wow64 = 0, int* ok = nullptr) {
  FileRow r;
  int result = parse_file_row(row.data(), row.size(), os, wow64, &r);
  if (ok) *ok = result;
  else EXPECT_EQ(result, 1) << row;
  return r;
}

struct RowCase {
  const char* row;
  const char* source;
  const char* destination;
  int set_attributes;
  unsigned attributes;
  int flags;
  int shared;
};

TEST(FileRow, FieldsAndReadingRules) {
  const RowCase cases[] = {
      {"\\sub\\app.exe;<LocalAppData>\\sub\\app.exe;0;0;0;???;;;;0", "\\sub\\app.exe",
       "<LocalAppData>\\sub\\app.exe", 0, 0, 0, 0},
      {"\\a.dll;<Sys>\\a.dll;1;3;2;;;;;1", "\\a.dll", "<Sys>\\a.dll", 1, 3, 2, 1},
      // An empty field 9 marks a shared library; field 9 "0x" is not shared.
      {"\\a.dll;<Sys>\\a.dll;0;0;0;;;;;", "\\a.dll", "<Sys>\\a.dll", 0, 0, 0, 1},
      {"\\a.dll;<Sys>\\a.dll;0;0;0;;;;;0x", "\\a.dll", "<Sys>\\a.dll", 0, 0, 0, 0},
      // Field 8 may end the row: field 9 is then not looked at.
      {"\\a.dll;<Sys>\\a.dll;0;0;0;;;;x", "\\a.dll", "<Sys>\\a.dll", 0, 0, 0, 0},
      // Without a ';' after field 1 the rest is the destination.
      {"\\a;<Win>\\a", "\\a", "<Win>\\a", 0, 0, 0, 0},
      // A field not followed by ';' is not read: flags stay 0.
      {"\\a;<Win>\\a;1;7;16", "\\a", "<Win>\\a", 1, 7, 0, 0},
      // Nothing after a ';': the fields behind it are not read.
      {"\\a;<Win>\\a;", "\\a", "<Win>\\a", 0, 0, 0, 0},
      // No ';' at all: a source without destination.
      {"\\lonely", "\\lonely", "", 0, 0, 0, 0},
      // "1" only counts as the first character; numbers are decimal.
      {"\\a;<Win>\\a;10;33;34;;;;;0", "\\a", "<Win>\\a", 1, 33, 34, 0},
      {"\\a;<Win>\\a;01;x;y;;;;;0", "\\a", "<Win>\\a", 0, 0, 0, 0},
  };
  for (const RowCase& c : cases) {
    FileRow r = parse(c.row);
    SCOPED_TRACE(c.row);
    EXPECT_STREQ(r.source, c.source);
    EXPECT_STREQ(r.destination, c.destination);
    EXPECT_EQ(r.set_attributes, c.set_attributes);
    EXPECT_EQ(r.attributes, c.attributes);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.shared, c.shared);
    EXPECT_EQ(r.is_folder, 0);
  }
}

TEST(FileRow, DestinationPerWindowsIndex) {
  const std::string five = "\\a;<Sys>\\a;0;0;0;<D45>\\a?<D6>\\a?<D7>\\a?<D8>\\a?<D9>\\a;<D3>\\a;<D2>\\a;<D1>\\a;0";
  const char* expected[] = {"<Sys>\\a", "<D1>\\a", "<D2>\\a", "<D3>\\a", "<D45>\\a",
                            "<D45>\\a", "<D6>\\a", "<D7>\\a", "<D8>\\a", "<D9>\\a", "<Sys>\\a"};
  for (int os = 0; os <= 10; ++os) EXPECT_STREQ(parse(five, os).destination, expected[os]) << os;

  // One path without '?': every index from XP on.
  const std::string one = "\\a;<Sys>\\a;0;0;0;<New>\\a;;;;0";
  for (int os = 0; os <= 10; ++os)
    EXPECT_STREQ(parse(one, os).destination, os >= windows_xp ? "<New>\\a" : "<Sys>\\a") << os;

  // Empty per-version entries keep field 1 (the Vista example).
  const std::string vista = "\\a.dll;<Sys>\\a.dll;0;0;0;?<Win>\\a.dll??;;;;0";
  for (int os = 0; os <= 10; ++os)
    EXPECT_STREQ(parse(vista, os).destination, os == windows_vista ? "<Win>\\a.dll" : "<Sys>\\a.dll") << os;

  // Fewer '?' parts than indexes: the missing ones keep field 1.
  EXPECT_STREQ(parse("\\a;<Sys>\\a;0;0;0;<A>?<B>;;;;0", windows_10).destination, "<Sys>\\a");
  EXPECT_STREQ(parse("\\a;<Sys>\\a;0;0;0;<A>?<B>;;;;0", windows_vista).destination, "<B>");
  // Field 8 read as the end of the row still counts for Windows 95.
  EXPECT_STREQ(parse("\\a;<Sys>\\a;0;0;0;;;;<Old>\\a", windows_95).destination, "<Old>\\a");
}

TEST(FileRow, FontFlagFollowsTheChosenDestination) {
  EXPECT_EQ(parse("\\f.ttf;<Fonts>\\f.ttf;0;0;0;;;;;0").is_font, 1);
  EXPECT_EQ(parse("\\f.ttf;<fonts>\\f.ttf;0;0;0;;;;;0").is_font, 1);
  EXPECT_EQ(parse("\\f.ttf;<FONTS>\\f.ttf;0;0;0;;;;;0").is_font, 0);
  EXPECT_EQ(parse("\\f.ttf;<Fonts>\\f.ttf;0;0;0;<Win>\\f.ttf;;;;0", 7).is_font, 0);
  EXPECT_EQ(parse("\\f.ttf;<Win>\\f.ttf;0;0;0;;<Fonts>\\f.ttf;;;0", 3).is_font, 1);
}

TEST(FileRow, SixtyFourAndThirtyTwoBitRows) {
  struct {
    int flags, wow64, skip;
  } cases[] = {{file_flag_only_64bit, 0, 1},
               {file_flag_only_64bit, 1, 0},
               {file_flag_only_32bit, 0, 0},
               {file_flag_only_32bit, 1, 1},
               {file_flag_only_64bit | file_flag_only_32bit, 0, 1},
               {file_flag_only_64bit | file_flag_only_32bit, 1, 1},
               {0, 1, 0},
               {file_flag_never_overwrite, 0, 0}};
  for (auto c : cases) {
    std::string row = "\\a;<Win>\\a;0;0;" + std::to_string(c.flags) + ";;;;;0";
    FileRow r = parse(row, 7, c.wow64);
    EXPECT_EQ(r.skip, c.skip) << row << " wow64 " << c.wow64;
    EXPECT_EQ(r.never_overwrite, (c.flags & file_flag_never_overwrite) ? file_flag_never_overwrite : 0);
  }
}

TEST(FileRow, FolderRows) {
  FileRow r = parse(";<ProgramFiles>\\Empty;0;0;0;;;;;0");
  EXPECT_EQ(r.is_folder, 1);
  EXPECT_STREQ(r.source, "");
  EXPECT_STREQ(r.destination, "<ProgramFiles>\\Empty");
  r = parse(";<ProgramFiles>\\Only64;0;0;16;;;;;0", 7, 0);
  EXPECT_EQ(r.skip, 1);
  r = parse(";", 7, 0);
  EXPECT_EQ(r.is_folder, 1);
  EXPECT_STREQ(r.destination, "");
}

TEST(FileRow, LengthLimits) {
  int ok = 0;
  std::string source(259, 's');
  std::string row = "\\" + source.substr(1) + ";<Win>\\x;0;0;0;;;;;0";
  parse(row, 7, 0, &ok);
  EXPECT_EQ(ok, 1);
  row = "\\" + source + ";<Win>\\x;0;0;0;;;;;0";  // 260 characters of source
  parse(row, 7, 0, &ok);
  EXPECT_EQ(ok, 0);
  // A source without ';' is measured the same way.
  parse(std::string(260, 's'), 7, 0, &ok);
  EXPECT_EQ(ok, 0);

  std::string base = "\\a;<Win>\\";
  std::string tail = ";0;0;0;;;;;0";
  std::string fits = base + std::string(519 - base.size() - tail.size(), 'd') + tail;
  ASSERT_EQ(fits.size(), 519u);
  FileRow r = parse(fits, 7, 0, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(std::strlen(r.destination), 519 - 3 - tail.size());
  parse(fits + "0", 7, 0, &ok);
  EXPECT_EQ(ok, 0);
}

TEST(FileList, RowsNeedTheirBar) {
  const char* list = "\\a;x;|\\b;y|\\c;z";
  const char* row;
  size_t length;
  std::string seen;
  while (next_list_row(&list, &row, &length)) seen += std::string(row, length) + "/";
  EXPECT_EQ(seen, "\\a;x;/\\b;y/");
  EXPECT_EQ(count_list_rows("a|b|c"), 2);
  EXPECT_EQ(count_list_rows(nullptr), 0);
  const char* none = nullptr;
  EXPECT_EQ(next_list_row(&none, &row, &length), 0);
}

TEST(FileList, DestinationTail) {
  EXPECT_STREQ(destination_tail("<Win>\\sub\\a.dll"), "sub\\a.dll");
  EXPECT_EQ(destination_tail("<Win>"), nullptr);
  EXPECT_TRUE(same_text_ignoring_case("C:\\Dir\\A.DLL", "c:\\dir\\a.dll"));
  EXPECT_FALSE(same_text_ignoring_case("C:\\Dir\\A.DLL", "c:\\dir\\a.dl"));
}

}  // namespace
