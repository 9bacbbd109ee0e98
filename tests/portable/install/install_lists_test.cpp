// Lists collected per installed file, and the rows of the carry-over and
// delete lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "install/install_lists.h"

namespace {

// Owns the text that the collecting functions allocate and grow through the pointer, and releases
// it with free. It must not be copied, or both copies would free the same text. str() keeps
// "nothing collected" apart from an empty text.
struct Collected {
  char* text = nullptr;
  ~Collected() { std::free(text); }
  std::string str() const { return text ? text : "<null>"; }
};

TEST(InstallLists, ComServers) {
  Collected out;
  // Paths match in any case, and each matching row is added. Only an exact "Y" stays Y; "yes" and
  // a missing field both become N.
  const char* list = "\\a.dll;Y|\\b.dll;N|\\A.DLL;yes|\\a.dll|";
  collect_com_servers(list, "\\a.dll", "C:\\P\\a.dll", &out.text);
  EXPECT_EQ(out.str(), "C:\\P\\a.dll;Y|C:\\P\\a.dll;N|C:\\P\\a.dll;N|");
  Collected none;
  collect_com_servers(list, "\\c.dll", "C:\\P\\c.dll", &none.text);
  collect_com_servers(nullptr, "\\c.dll", "C:\\P\\c.dll", &none.text);
  EXPECT_EQ(none.str(), "<null>");
}

TEST(InstallLists, Services) {
  Collected out;
  // The fields after the path are carried over unchanged, and a row without any still gets its
  // ';'.
  collect_services("\\svc.exe;Name;Display;;;16;2;0;1;|\\other.exe;X|\\SVC.exe|", "\\svc.exe", "C:\\S\\svc.exe",
                   &out.text);
  EXPECT_EQ(out.str(), "C:\\S\\svc.exe;Name;Display;;;16;2;0;1;|C:\\S\\svc.exe;|");
}

TEST(InstallLists, DotnetFirstMatchByFileName) {
  Collected out;
  // The second row matches on the file name alone, so the second entries, o2 and f2, are taken.
  // The third would match too but comes too late.
  collect_dotnet_assembly("<InstallFolder>\\x.dll|<InstallFolder>\\lib\\Asm.dll|C:\\asm.dll|", "o1|o2|o3|",
                          "f1|f2|f3|", "\\bin\\asm.dll", "C:\\P\\bin\\asm.dll", &out.text);
  EXPECT_EQ(out.str(), "C:\\P\\bin\\asm.dll|o2|f2|");

  // The shortest list ends the walk; a row without '\' ends it too.
  Collected short_list;
  // The match is in the second row, but the options end after one.
  collect_dotnet_assembly("\\x.dll|\\asm.dll|", "o1|", "f1|f2|", "\\asm.dll", "D", &short_list.text);
  EXPECT_EQ(short_list.str(), "<null>");
  Collected stop;
  collect_dotnet_assembly("\\x.dll|plain|\\asm.dll|", "a|b|c|", "a|b|c|", "\\asm.dll", "D", &stop.text);
  EXPECT_EQ(stop.str(), "<null>");
}

TEST(InstallLists, AppendGrows) {
  Collected out;
  // Each append adds 8 characters, so a thousand give 8000 only if growing keeps the earlier text.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(list_append(&out.text, "src;dst|"), 1);
  EXPECT_EQ(out.str().size(), 8000u);
}

TEST(InstallLists, ItemRows) {
  ItemRow r;
  ASSERT_EQ(parse_item_row("0;data\\a.txt", 12, &r), 1);
  EXPECT_EQ(r.kind, '0');
  EXPECT_EQ(std::string(r.path, r.path_length), "data\\a.txt");
  // A kind without a path is a valid row; only the empty row is refused.
  ASSERT_EQ(parse_item_row("1", 1, &r), 1);
  EXPECT_EQ(r.path_length, 0u);
  EXPECT_EQ(parse_item_row("", 0, &r), 0);
  EXPECT_TRUE(has_wildcard("a\\*.txt", 7));
  EXPECT_TRUE(has_wildcard("a?.txt", 6));
  EXPECT_FALSE(has_wildcard("a\\b.txt", 7));
}

}  // namespace
