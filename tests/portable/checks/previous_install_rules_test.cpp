// The text rules of the previous-installation search: the entry list, the
// fields of each method, quotes and cuts, the INI path, and the folder-list
// and depth rules of the search dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/file_search_rules.h"
#include "checks/previous_install_rules.h"

namespace {

// Copies each span by its length, since an entry ends at a bar inside the list and not at a NUL.
// The cursor carries the position from call to call.
std::vector<std::string> entries_of(const char* list) {
  std::vector<std::string> out;
  SearchEntrySpan span;
  for (const char* cursor = list; next_search_entry(&cursor, &span);) out.emplace_back(span.text, span.length);
  return out;
}

TEST(PreviousInstallRules, EntriesEndWithABar) {
  EXPECT_EQ(entries_of(""), std::vector<std::string>{});
  EXPECT_EQ(entries_of("0;a;b;0|5;x.exe|tail without bar"), (std::vector<std::string>{"0;a;b;0", "5;x.exe"}));
  // Each leading bar closes an empty entry, so empty entries are reported and do not end the walk.
  EXPECT_EQ(entries_of("||3;t;x|"), (std::vector<std::string>{"", "", "3;t;x"}));
}

// The first field selects how many must follow: method 0 needs four fields in all and takes an
// optional fifth, method 3 needs three. An entry that falls short returns 0 but still reports the
// fields it has. An unknown method such as 9 succeeds with the entry left whole as one field.
TEST(PreviousInstallRules, FieldsByMethod) {
  const struct {
    const char* entry;
    int ok;
    std::vector<std::string> fields;
  } cases[] = {
      {"0;HKEY_LOCAL_MACHINE\\Software\\A;Folder;0", 1, {"0", "HKEY_LOCAL_MACHINE\\Software\\A", "Folder", "0"}},
      {"0;HKLM\\A;Folder;1;Y", 1, {"0", "HKLM\\A", "Folder", "1", "Y"}},
      {"0;HKLM\\A;Folder", 0, {"0", "HKLM\\A", "Folder"}},
      {"1;<Win>\\a.ini;Section;Key;2", 1, {"1", "<Win>\\a.ini", "Section", "Key", "2"}},
      {"1;<Win>\\a.ini;Section;Key", 0, {"1", "<Win>\\a.ini", "Section", "Key"}},
      // the last field a method needs keeps its ';'
      {"2;a.dat;0;3;Title;Text; with; semicolons", 1, {"2", "a.dat", "0", "3", "Title", "Text; with; semicolons"}},
      {"3;Title;Where is %s?", 1, {"3", "Title", "Where is %s?"}},
      {"3;Title", 0, {"3", "Title"}},
      {"4;a.dat;C:\\x,<Path>;1;T;X", 1, {"4", "a.dat", "C:\\x,<Path>", "1", "T", "X"}},
      {"5;acme.exe", 1, {"5", "acme.exe"}},
      {"5", 0, {"5"}},
      {"9;anything", 1, {"9;anything"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string text = c.entry;
    SearchEntryFields f;
    EXPECT_EQ(split_search_entry(text.data(), &f), c.ok);
    ASSERT_EQ(f.count, static_cast<int>(c.fields.size()));
    for (int i = 0; i < f.count; ++i) EXPECT_EQ(f.field[i], c.fields[i]);
    // Slots past count must be null, so a caller can tell a missing optional field from an empty
    // one.
    for (int i = f.count; i < search_field_capacity; ++i) EXPECT_EQ(f.field[i], nullptr);
  }
}

// The two cuts differ on unquoted text with a blank: the registry rule keeps all of it, the INI
// rule stops at the blank. Both take just the text between quotes and fail when the closing quote
// is missing.
TEST(PreviousInstallRules, ValueCuts) {
  const struct {
    const char* value;
    int registry_ok;
    const char* registry;  // cut_quoted_value
    int ini_ok;
    const char* ini;  // cut_ini_value
  } cases[] = {
      {"C:\\Acme", 1, "C:\\Acme", 1, "C:\\Acme"},
      {"C:\\Program Files\\Acme", 1, "C:\\Program Files\\Acme", 1, "C:\\Program"},
      {"\"C:\\Program Files\\Acme\" -x", 1, "C:\\Program Files\\Acme", 1, "C:\\Program Files\\Acme"},
      {"\"C:\\Acme", 0, nullptr, 0, nullptr},
      {"\"\"", 1, "", 1, ""},
      {"", 1, "", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string a = c.value;
    char* value = a.data();
    ASSERT_EQ(cut_quoted_value(&value), c.registry_ok);
    if (c.registry_ok) EXPECT_STREQ(value, c.registry);
    // A fresh copy, because the first cut works on writable text and may have changed it.
    std::string b = c.value;
    value = b.data();
    ASSERT_EQ(cut_ini_value(&value), c.ini_ok);
    if (c.ini_ok) EXPECT_STREQ(value, c.ini);
  }
}

int sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The last separator goes along with what follows it, so a file in the root leaves "C:" without a
// backslash. A bare file name has no separator and stays whole.
TEST(PreviousInstallRules, FilePathToFolder) {
  const struct {
    const char* value;
    const char* folder;
  } cases[] = {
      {"C:\\Acme\\bin\\acme.exe", "C:\\Acme\\bin"},
      {"acme.exe", "acme.exe"},
      {"C:\\acme.exe", "C:"},
      {"C:\\Acme\\", "C:\\Acme"},
      {"C:\\\x95\\\\a.exe", "C:\\\x95\\"},  // the '\' after a lead byte is its trail byte
  };
  for (const auto& c : cases) {
    std::string text = c.value;
    cut_to_folder(text.data(), sjis_lead);
    EXPECT_STREQ(text.c_str(), c.folder) << c.value;
  }
}

// The given folder replaces a leading <...>, with one backslash between it and the rest whether or
// not the field has its own. A field without a placeholder ignores the folder; one without the
// closing '>' yields the folder alone.
TEST(PreviousInstallRules, IniPaths) {
  const struct {
    const char* field;
    const char* folder;
    const char* path;
  } cases[] = {
      {"C:\\Acme\\acme.ini", "unused", "C:\\Acme\\acme.ini"},
      {"<Win>\\acme.ini", "C:\\windows", "C:\\windows\\acme.ini"},
      {"<Win>acme.ini", "C:\\windows", "C:\\windows\\acme.ini"},
      {"<ProgramFiles>\\Acme\\acme.ini", "C:\\Program Files", "C:\\Program Files\\Acme\\acme.ini"},
      {"<Win>", "C:\\windows", "C:\\windows"},
      {"<Unknown", "C:\\x", "C:\\x"},
  };
  for (const auto& c : cases) {
    char out[260];
    ini_entry_path(c.field, c.folder, out, sizeof out, no_lead_bytes);
    EXPECT_STREQ(out, c.path) << c.field;
  }
  // The full path has 19 characters; in 12 bytes the result must still end with a NUL inside the
  // buffer.
  char small[12];
  ini_entry_path("<Win>\\acme.ini", "C:\\windows", small, sizeof small, no_lead_bytes);
  EXPECT_LT(std::string(small).size(), sizeof small);
}

TEST(PreviousInstallRules, Numbers) {
  EXPECT_EQ(search_field_number("0"), 0);
  EXPECT_EQ(search_field_number("12"), 12);
  EXPECT_EQ(search_field_number("3x"), 3);
  EXPECT_EQ(search_field_number(""), 0);
  EXPECT_EQ(search_field_number("-1"), 0);
  // Nine digits are the most that fit an int whatever their values; a tenth 9 would pass
  // 2147483647.
  EXPECT_EQ(search_field_number("99999999999999"), 999999999);  // stops before it overflows
}

// A drive root and a folder directly in it both have depth 1, as does a bare server share. Limit n
// admits depths up to n + 1, so limit 2 accepts C:\a\b\c at depth 3 and rejects depth 4.
TEST(FileSearchRules, DepthLimit) {
  const struct {
    const char* path;
    int depth;
    int beyond_0;  // with depth limit 0
  } cases[] = {
      {"C:\\", 1, 0},
      {"C:\\Acme", 1, 0},
      {"C:\\Acme\\bin", 2, 1},
      {"\\\\server\\share", 1, 0},
      {"\\\\server\\share\\Acme", 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_depth(c.path), c.depth) << c.path;
    EXPECT_EQ(beyond_depth_limit(c.path, 0), c.beyond_0) << c.path;
  }
  EXPECT_FALSE(beyond_depth_limit("C:\\a\\b\\c", 2));
  EXPECT_TRUE(beyond_depth_limit("C:\\a\\b\\c\\d", 2));
  // The largest limit must admit any path; adding 1 to it in an int would overflow.
  EXPECT_FALSE(beyond_depth_limit("C:\\a\\b", INT32_MAX));
}

TEST(FileSearchRules, ListItems) {
  const char* cursor = "C:\\a,,<Path>,C:\\b";
  std::vector<std::string> items;
  char item[8];
  while (next_list_item(&cursor, ',', item, sizeof item)) items.emplace_back(item);
  EXPECT_EQ(items, (std::vector<std::string>{"C:\\a", "", "<Path>", "C:\\b"}));
  // An item that is too long is cut to 7 characters and a NUL. The cursor still passes the whole
  // item, so its tail does not come back as another one.
  cursor = "C:\\a very long folder";
  ASSERT_TRUE(next_list_item(&cursor, ';', item, sizeof item));
  EXPECT_STREQ(item, "C:\\a ve");
  EXPECT_FALSE(next_list_item(&cursor, ';', item, sizeof item));
  EXPECT_TRUE(names_search_path("<Path>"));
  // The placeholder counts in either case and anywhere in the item.
  EXPECT_TRUE(names_search_path("x<path>y"));
  EXPECT_FALSE(names_search_path("<Pat>"));
}

}  // namespace
