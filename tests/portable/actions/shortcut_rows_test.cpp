/*
 * Checks how shortcut and pin rows are read and how their paths and folders are worked out.
 * parse_shortcut_entry splits a row and leaves tokens as they are; expand_path_field resolves one
 * path field through a callback, here fake_folder, which counts its calls in the context.
 * pin_entry_path takes just the path from a pin row. The last test fixes the order of
 * shortcut_lists, and its tables address the lists by that position, so moving a list changes what
 * their first column means.
 */
#include "actions/shortcut_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/shortcut_lists.h"

namespace {

// Expected result for one row; when parsed is 0 the columns after it are fillers that are not
// compared.
struct RowCase {
  const char* row;
  int parsed;
  const char* target;
  const char* arguments;
  const char* name;
  const char* icon_file;
  uint32_t icon_index;
  const char* start_folder;
  uint16_t hot_key;
  // -1 means the row set no show command.
  int32_t show_command;
};

TEST(ShortcutEntry, FieldsSeparatorsAndTheOptionalTail) {
  // The fields are label, target, arguments, name, icon file, icon index, start folder, hot key
  // and show command.
  const RowCase cases[] = {
      // Every field, show command closed by ';' and a tail that is ignored.
      {"l;<InstallFolder>\\app.exe;-q;App;<InstallFolder>\\app.ico;2;<InstallFolder>;Q;7;extra",
       1, "<InstallFolder>\\app.exe", "-q", "App", "<InstallFolder>\\app.ico", 2, "<InstallFolder>",
       0x0651, 7},
      // Show command without its ';' is not set; empty icon index is 0.
      {"l;t;;N;;;s;F5;7", 1, "t", "", "N", "", 0, "s", 0x0674, -1},
      {"l;t;;N;;;s;;3;", 1, "t", "", "N", "", 0, "s", 0, 3},
      {"l;t;;N;;;s;;;", 1, "t", "", "N", "", 0, "s", 0, -1},
      // No ';' after the start folder: no start folder, nothing further.
      {"l;t;;N;i;4;s", 1, "t", "", "N", "i", 4, "", 0, -1},
      {"l;t;;N;i;4;", 1, "t", "", "N", "i", 4, "", 0, -1},
      // A ';' missing after fields 0..5 or after the hot key ends the list.
      {"l;t;;N;i;4", 0, "", "", "", "", 0, "", 0, -1},
      {"l;t;;N", 0, "", "", "", "", 0, "", 0, -1},
      {"label only", 0, "", "", "", "", 0, "", 0, -1},
      {"l;t;;N;;;s;Q", 0, "", "", "", "", 0, "", 0, -1},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.row);
    ShortcutEntry entry;
    ASSERT_EQ(parse_shortcut_entry(c.row, &entry), c.parsed);
    if (!c.parsed) continue;
    EXPECT_STREQ(entry.target, c.target);
    EXPECT_STREQ(entry.arguments, c.arguments);
    EXPECT_STREQ(entry.name, c.name);
    EXPECT_STREQ(entry.icon_file, c.icon_file);
    EXPECT_EQ(entry.icon_index, c.icon_index);
    EXPECT_STREQ(entry.start_folder, c.start_folder);
    EXPECT_EQ(entry.hot_key, c.hot_key);
    EXPECT_EQ(entry.show_command, c.show_command);
  }
}

TEST(ShortcutEntry, OverlongFieldComesOutEmpty) {
  // An overlong field does not refuse the row: the target turns empty and the name after it is
  // still read from its place.
  std::string row = "l;" + std::string(400, 'x') + ";;Name;;;;;;";
  ShortcutEntry entry;
  ASSERT_EQ(parse_shortcut_entry(row.c_str(), &entry), 1);
  EXPECT_STREQ(entry.target, "");
  EXPECT_STREQ(entry.name, "Name");
}

TEST(ShortcutHotKey, CtrlAltWithOneCharacterOrFunctionKey) {
  // The high byte 0x06 is Ctrl (2) plus Alt (4), the low byte the virtual key: 'Q' is 0x51, and F5
  // is 0x70 + 4 = 0x74. A single "F" is the letter, while F10, two letters or a lower-case "f5"
  // give 0, no hot key.
  const struct {
    const char* field;
    uint16_t key;
  } cases[] = {
      {"Q", 0x0651}, {"7", 0x0637}, {"F", 0x0646}, {"F5", 0x0674}, {"F1", 0x0670}, {"F9", 0x0678},
      {"F10", 0}, {"", 0}, {"f5", 0}, {"FX", 0}, {"AB", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_hot_key(c.field), c.key) << c.field;
}

// A fake expander: "<A>..." is C:\A, "<Root>" is C:\ (ends with '\'), others unknown.
const char* fake_folder(const char* text, void* context) {
  ++*static_cast<int*>(context);
  if (std::strncmp(text, "<A>", 3) == 0) return "C:\\A";
  if (std::strncmp(text, "<Root>", 6) == 0) return "C:\\";
  return text;
}

TEST(PathField, TokenFolderJoinedToTheRestAfterTheFirstBackslash) {
  // The result is the folder, then the field from its first '\' on, with one backslash at the
  // join: "<Root>\x" gives "C:\x". A token alone is refused under path_field_needs_rest; under
  // path_field_token_alone_ok it gives the folder without a trailing backslash, where
  // expand_path_text adds one.
  const struct {
    const char* field;
    PathFieldRule rule;
    int result;
    const char* out;
  } cases[] = {
      {"plain\\path.exe", path_field_needs_rest, 1, "plain\\path.exe"},
      {"<A>\\sub\\app.exe", path_field_token_alone_ok, 1, "C:\\A\\sub\\app.exe"},
      {"<A>", path_field_token_alone_ok, 1, "C:\\A"},
      {"<A>", path_field_needs_rest, 0, ""},
      {"<A>\\x.ico", path_field_needs_rest, 1, "C:\\A\\x.ico"},
      {"<Root>\\x", path_field_token_alone_ok, 1, "C:\\x"},
      // The token's own text after '>' and before the first '\' is dropped.
      {"<A>junk\\x", path_field_token_alone_ok, 1, "C:\\A\\x"},
      {"", path_field_token_alone_ok, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    int calls = 0;
    // Filled beforehand so that a refusal leaving out untouched would show up.
    char out[260] = "stale";
    EXPECT_EQ(expand_path_field(c.field, c.rule, fake_folder, &calls, no_lead_bytes, out, sizeof out), c.result);
    EXPECT_STREQ(out, c.out);
    // Text without '<' has to come through without a call to the expander.
    if (std::strchr(c.field, '<') == nullptr) {
      EXPECT_EQ(calls, 0);
    }
  }
}

TEST(PathField, ResultTooLongIsRefused) {
  std::string field = "<A>\\" + std::string(300, 'y');
  int calls = 0;
  char out[260];
  EXPECT_EQ(expand_path_field(field.c_str(), path_field_token_alone_ok, fake_folder, &calls, no_lead_bytes, out,
                              sizeof out),
            0);
  EXPECT_STREQ(out, "");
}

// A double-byte code page: 0x81 starts a character whose trail byte may be '\'.
int lead_81(unsigned char c) { return c == 0x81; }

TEST(PathField, TrailByteIsNotTheFirstBackslash) {
  int calls = 0;
  char out[260];
  // The first '\' follows 0x81 and is the second half of a character. Cutting there would give
  // "C:\A\x\rest"; skipping the pair finds the next '\' and gives "C:\A\rest".
  ASSERT_EQ(expand_path_field("<A>\x81\\x\\rest", path_field_token_alone_ok, fake_folder, &calls, lead_81, out,
                              sizeof out),
            1);
  EXPECT_STREQ(out, "C:\\A\\rest");
}

TEST(InternetTarget, OnlyLowerCaseHttpScheme) {
  EXPECT_TRUE(is_internet_target("http://example.com/"));
  EXPECT_TRUE(is_internet_target("go http://x"));
  EXPECT_FALSE(is_internet_target("HTTP://example.com/"));
  EXPECT_FALSE(is_internet_target("https://example.com/"));
}

TEST(PinEntry, PathBetweenFirstAndSecondSeparator) {
  char out[260];
  EXPECT_EQ(pin_entry_path("label;<A>\\app.exe;", out, sizeof out), 1);
  EXPECT_STREQ(out, "<A>\\app.exe");
  EXPECT_EQ(pin_entry_path("label;C:\\x.exe;rest;more", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\x.exe");
  // The second ';' is required even when nothing follows the path.
  EXPECT_EQ(pin_entry_path("label;C:\\x.exe", out, sizeof out), 0);
  EXPECT_EQ(pin_entry_path("label", out, sizeof out), 0);
}

TEST(ShortcutLists, OrderFoldersAndVersions) {
  const char* order[] = {"group_shortcuts",  "desktop_shortcuts", "sendto_shortcuts",  "start_menu_shortcuts",
                         "startup_shortcuts", "quick_launch_shortcuts", "taskbar_pins", "start_menu_pins",
                         "start_pins",        "programs_shortcuts"};
  for (int i = 0; i < shortcut_list_count; ++i) EXPECT_STREQ(shortcut_lists[i].name, order[i]);

  // {list, all users, os index, csidl}
  const struct {
    int list;
    int all_users;
    int os;
    int csidl;
  } folders[] = {
      {0, 0, 4, 2},  {0, 1, 4, 23}, {0, 1, 2, 2},  {1, 1, 3, 25}, {1, 0, 9, 16}, {2, 1, 9, 9},
      {3, 1, 6, 22}, {3, 0, 6, 11}, {4, 1, 7, 24}, {4, 0, 7, 7},  {5, 1, 9, 26}, {9, 1, 3, 23},
  };
  // The results are the shell's CSIDL values, for example 2 for the user's Programs folder and 23
  // for the common one. List 0 asked for all users gives 23 at os index 4 but the user's 2 at
  // index 2. SendTo (9) and application data (26) stay per user even when all users are asked for.
  for (const auto& f : folders)
    EXPECT_EQ(shortcut_list_csidl(&shortcut_lists[f.list], f.all_users, f.os), f.csidl)
        << shortcut_lists[f.list].name << " all=" << f.all_users << " os=" << f.os;
  EXPECT_STREQ(shortcut_lists[5].subfolder, "Microsoft\\Internet Explorer\\Quick Launch");
  EXPECT_TRUE(shortcut_lists[0].below_group);

  // {list, count, os index, applies}
  const struct {
    int list;
    int count;
    int os;
    int applies;
  } uses[] = {
      {1, 0, 9, 0}, {1, -1, 9, 0}, {1, 1, 0, 1}, {6, 1, 6, 0}, {6, 1, 7, 1}, {7, 1, 6, 0},
      {7, 1, 7, 1}, {8, 1, 7, 0},  {8, 1, 8, 1}, {8, 1, 9, 1}, {8, 0, 9, 0},
  };
  // A list needs a count above 0, so 0 and -1 both rule it out. Lists 6 and 7 apply at os index 7
  // but not at 6, list 8 at 8 but not at 7.
  for (const auto& u : uses)
    EXPECT_EQ(shortcut_list_applies(&shortcut_lists[u.list], u.count, u.os), u.applies)
        << shortcut_lists[u.list].name << " count=" << u.count << " os=" << u.os;
  EXPECT_EQ(shortcut_lists[6].verb_string, 5386u);
  EXPECT_EQ(shortcut_lists[7].verb_string, 5381u);
  EXPECT_EQ(shortcut_lists[8].verb_string, 51201u);
}

}  // namespace
