// The string-table walk: slot order, counts, message suppression, and the
// safe reading of short or inconsistent tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/setup_data.h"
#include "tests/portable/base/setup_data_image.h"

namespace {

// One name serves both as the text written into the table and as the key for find_string_step, so
// a string in a wrong slot shows itself. These 3 strings precede the program triples, the 12 of
// kSinglesB follow them, and the 18 of kSinglesC come after the page arrays. Their order is the
// file order.
const char* const kSinglesA[] = {"skipped_string_1", "skipped_string_2", "path_folders"};
const char* const kSinglesB[] = {
    "finish_program_command",       "file_list",
    "previous_install_search",      "carry_over_list",
    "previous_install_delete_list", "previous_install_cancel_message",
    "running_program_cancel_message", "ini_entries",
    "service_files",                "dotnet_assembly_files",
    "dotnet_assembly_options",      "dotnet_assembly_flags"};
const char* const kPages[] = {"page_title", "page_subtitle", "page_text", "page_help_label",
                              "page_help_file"};
const char* const kSinglesC[] = {
    "license_next_caption", "license_cancel_caption", "product_name",     "product_version",
    "company_name",         "product_description",    "web_address",      "legal_notice",
    "caption_ok",           "caption_cancel",         "caption_ignore",   "caption_yes",
    "caption_no",           "caption_browse",         "caption_yes_to_all", "skipped_caption_1",
    "skipped_caption_2",    "caption_finish"};
const char* const kLists[] = {"group_shortcuts",      "desktop_shortcuts",  "sendto_shortcuts",
                              "start_menu_shortcuts", "startup_shortcuts",  "quick_launch_shortcuts",
                              "programs_shortcuts",   "taskbar_pins",       "start_menu_pins",
                              "start_pins"};
const char* const kListCounts[] = {
    "group_shortcut_count",    "desktop_shortcut_count",      "sendto_shortcut_count",
    "start_menu_shortcut_count", "startup_shortcut_count",    "quick_launch_shortcut_count",
    "programs_shortcut_count", "taskbar_pin_count",           "start_menu_pin_count",
    "start_pin_count"};

std::string indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

// Writes a count by its name through the field table, as 4 bytes at the field's offset. A failed
// ASSERT_NE leaves this helper but not the calling test.
void set_int(SettingsRecord* record, const char* name, int32_t value) {
  const SettingField* field = find_setting_field(name);
  ASSERT_NE(field, nullptr) << name;
  std::memcpy(reinterpret_cast<uint8_t*>(record) + field->offset, &value, 4);
}

void add_messages(std::vector<std::string>* out, int first, int last) {
  for (int k = first; k <= last; ++k) {
    out->push_back(indexed("title", k));
    out->push_back(indexed("text", k));
  }
}

// The table in file order, every string labelled with its slot, for the
// given numbers of programs, pages and rows per list.
std::vector<std::string> labelled_table(int programs, int pages, int rows) {
  std::vector<std::string> out;
  for (const char* name : kSinglesA) out.push_back(name);
  for (int i = 0; i < programs; ++i) {
    out.push_back(indexed("program_path", i));
    out.push_back(indexed("program_document", i));
    out.push_back(indexed("program_arguments", i));
  }
  for (const char* name : kSinglesB) out.push_back(name);
  for (const char* name : kPages)
    for (int i = 0; i < pages; ++i) out.push_back(indexed(name, i));
  for (const char* name : kSinglesC) out.push_back(name);
  add_messages(&out, 0, 13);
  for (const char* name : {"browse_dialog_title", "skipped_label_1", "skipped_label_2"}) out.push_back(name);
  add_messages(&out, 14, 15);
  out.push_back("caption_restart_now");
  out.push_back("caption_restart_later");
  add_messages(&out, 16, 21);
  // With no group rows the walk takes no string for program_group_name, so one written here would
  // push the strings after it one slot too far.
  if (rows > 0) out.push_back("program_group_name");
  for (const char* name : kLists)
    for (int i = 0; i < rows; ++i) out.push_back(indexed(name, i));
  out.push_back("com_server_files");
  out.push_back("volume_file_lists");
  out.push_back("cabinet_names");
  // A second row of cabinet_names. It has no slot of its own and is found by stepping on from the
  // first.
  out.push_back("second.cab");
  return out;
}

// One parse with what it needs to stay alive: the slots of the table point into buffer, so buffer
// must neither change nor go away while the table is read.
struct Parsed {
  std::vector<uint8_t> buffer;
  SettingsRecord settings{};
  StringTable table{};
  MessageEntry messages[message_count]{};
};

// The counts in p->settings must be set before this call, since the walk reads them to tell how
// many strings belong to programs, pages and lists.
void parse(Parsed* p, const std::vector<std::string>& strings) {
  TestImage image;
  image.strings = strings;
  p->buffer = string_table_bytes(image);
  parse_string_table(reinterpret_cast<const char*>(p->buffer.data()),
                     static_cast<uint32_t>(p->buffer.size()), &p->settings, &p->table, p->messages);
}

// Looks a slot up by name through its pointer to member. An unknown name fails the test without
// stopping it, and the empty string keeps the caller's comparison from reading a null pointer.
const char* slot(const Parsed& p, const char* name) {
  const StringTableStep* step = find_string_step(name);
  EXPECT_NE(step, nullptr) << name;
  return step ? p.table.*step->slot : "";
}

void set_counts(SettingsRecord* settings, int programs, int pages, int rows) {
  set_int(settings, "program_count", programs);
  set_int(settings, "page_count", pages);
  for (const char* count : kListCounts) set_int(settings, count, rows);
}

TEST(StringTable, EverySlotInFileOrder) {
  for (int n : {0, 1, 2}) {
    SCOPED_TRACE("count " + std::to_string(n));
    Parsed p;
    set_counts(&p.settings, n, n, n);
    parse(&p, labelled_table(n, n, n));
    for (const char* name : kSinglesA) EXPECT_STREQ(slot(p, name), name);
    for (const char* name : kSinglesB) EXPECT_STREQ(slot(p, name), name);
    for (const char* name : kSinglesC) EXPECT_STREQ(slot(p, name), name);
    for (const char* name : {"browse_dialog_title", "skipped_label_1", "skipped_label_2",
                             "caption_restart_now", "caption_restart_later", "com_server_files",
                             "volume_file_lists", "cabinet_names"})
      EXPECT_STREQ(slot(p, name), name);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(p.table.program_path[i], indexed("program_path", i));
      EXPECT_EQ(p.table.program_document[i], indexed("program_document", i));
      EXPECT_EQ(p.table.program_arguments[i], indexed("program_arguments", i));
      for (const char* name : kPages) {
        const StringTableStep* step = find_string_step(name);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ((p.table.*step->pages)[i], indexed(name, i));
      }
    }
    // The element after the last counted one reads as an empty string and not as null, also at
    // count 0.
    EXPECT_STREQ(p.table.program_path[n], "");
    EXPECT_STREQ(p.table.page_title[n], "");
    for (int k = 0; k < message_count; ++k) {
      EXPECT_EQ(p.messages[k].title, indexed("title", k));
      EXPECT_EQ(p.messages[k].text, indexed("text", k));
      EXPECT_EQ(p.messages[k].message_state, message_shown);
    }
    // Both sides are char pointers, so this asks for the same address and not just the same text:
    // the message borrows the product name from the table.
    EXPECT_EQ(p.messages[message_confirm_exit].argument, p.table.product_name);
    for (const char* name : kLists) {
      // An empty list's slot points at whatever string comes next, so there is no row to compare.
      if (n == 0) continue;
      const char* row = slot(p, name);
      for (int i = 0; i < n; ++i, row = next_table_string(&p.table, row))
        EXPECT_EQ(row, indexed(name, i));
    }
    if (n > 0) {
      EXPECT_STREQ(p.table.program_group_name, "program_group_name");
    }
    EXPECT_STREQ(next_table_string(&p.table, p.table.cabinet_names), "second.cab");
    EXPECT_STREQ(next_table_string(&p.table, next_table_string(&p.table, p.table.cabinet_names)), "");
  }
}

TEST(StringTable, PagesAreStoredArrayAfterArray) {
  Parsed p;
  set_int(&p.settings, "page_count", 2);
  // With no programs, 3 + 12 strings stand before the page arrays, and their contents do not
  // matter.
  std::vector<std::string> strings(3 + 12, "x");
  for (const char* s : {"title 0", "title 1", "subtitle 0", "subtitle 1", "text 0", "text 1",
                        "help label 0", "help label 1", "help file 0", "help file 1", "next"})
    strings.push_back(s);
  parse(&p, strings);
  // Two pages take 5 * 2 = 10 strings. Were they stored page by page, page_title[1] would be the
  // sixth of them, "text 1".
  EXPECT_STREQ(p.table.page_title[1], "title 1");
  EXPECT_STREQ(p.table.page_subtitle[0], "subtitle 0");
  EXPECT_STREQ(p.table.page_text[1], "text 1");
  EXPECT_STREQ(p.table.page_help_label[0], "help label 0");
  EXPECT_STREQ(p.table.page_help_file[1], "help file 1");
  EXPECT_STREQ(p.table.license_next_caption, "next");
}

TEST(StringTable, EmptyGroupListSharesItsStringWithTheNextList) {
  Parsed p;
  set_int(&p.settings, "desktop_shortcut_count", 1);
  std::vector<std::string> strings = labelled_table(0, 0, 0);
  // Insert one desktop row where the lists begin.
  auto at = strings.end() - 4;
  // The last four strings are com_server_files, volume_file_lists, cabinet_names and its second
  // row, so this position is where the lists belong.
  strings.insert(at, "desktop row");
  parse(&p, strings);
  EXPECT_STREQ(p.table.program_group_name, "desktop row");
  // Pointer comparisons: a list without rows takes no string, so the group name, the group list
  // and the desktop list start at the same one.
  EXPECT_EQ(p.table.program_group_name, p.table.group_shortcuts);
  EXPECT_EQ(p.table.group_shortcuts, p.table.desktop_shortcuts);
  EXPECT_STREQ(p.table.sendto_shortcuts, "com_server_files");
  EXPECT_STREQ(p.table.cabinet_names, "cabinet_names");
}

TEST(StringTable, EmptyTitlesSuppressAllButEntries14And15) {
  std::vector<std::string> strings = labelled_table(0, 0, 0);
  // Clearing leaves the lone NUL in the table, so the later slots keep their places.
  for (std::string& s : strings)
    if (s.rfind("title[", 0) == 0) s.clear();
  Parsed p;
  parse(&p, strings);
  for (int k = 0; k < message_count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_STREQ(p.messages[k].title, "");
    EXPECT_EQ(p.messages[k].text, indexed("text", k));
    // These two stay shown without a title; the others are suppressed, though their text is stored
    // all the same.
    const bool kept = k == message_shortcut_failed || k == message_restart_request;
    EXPECT_EQ(p.messages[k].message_state, kept ? message_shown : message_suppressed);
  }
}

// Counts out of range: the walk clamps them and the slots after the counted
// strings land where the clamped count says.
struct CountCase {
  const char* field;
  int32_t value;
  int consumed;  // strings the walk takes for it
};

TEST(StringTable, CountsAreClampedAndNegativeCountsAreZero) {
  // Programs are capped at 100 and take 3 strings each, so 101 and INT32_MAX both use 300. Pages
  // are capped at 20 with 5 strings each, so 21 uses 100, while 3 is in range and uses 15.
  const CountCase cases[] = {
      {"program_count", -5, 0},   {"program_count", 101, 300}, {"program_count", INT32_MAX, 300},
      {"page_count", -1, 0},      {"page_count", 21, 100},     {"page_count", 3, 15},
      {"group_shortcut_count", -2, 0}, {"start_pin_count", INT32_MIN, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    Parsed p;
    set_int(&p.settings, c.field, c.value);
    // Enough filler for the largest case, then a marker, then more filler.
    std::vector<std::string> strings(400, "filler");
    parse(&p, strings);
    // Position of the first slot after the counted strings, in strings from the start.
    int before = 0;
    const char* after = nullptr;
    if (std::string(c.field) == "program_count") { before = 3; after = p.table.finish_program_command; }
    if (std::string(c.field) == "page_count") { before = 15; after = p.table.license_next_caption; }
    // In file order: 33 singles, messages 0 to 13 as 28 strings, 3 labels, messages 14 and 15, the
    // 2 restart captions and messages 16 to 21, which makes 82. An empty group list takes no name,
    // so the group slot is string 82 itself.
    if (std::string(c.field) == "group_shortcut_count") { before = 3 + 12 + 18 + 28 + 3 + 4 + 2 + 12; after = p.table.group_shortcuts; }
    if (std::string(c.field) == "start_pin_count") { before = 3 + 12 + 18 + 28 + 3 + 4 + 2 + 12; after = p.table.com_server_files; }
    int index = before + c.consumed;
    ASSERT_NE(after, nullptr);
    // A filler string is 7 bytes with its NUL, so string n starts at byte 7 * n: for 101 programs
    // that is 3 + 300 = 303, at byte 2121.
    EXPECT_EQ(after, reinterpret_cast<const char*>(p.buffer.data()) + 7 * index);
  }
}

TEST(StringTable, ShortTablesReadAsEmptyStringsInsideNothing) {
  // The strings run out after product_name; everything later is empty.
  std::vector<std::string> strings = labelled_table(1, 1, 1);
  Parsed p;
  // A million rows are claimed for each list though no list string is left; the walk must run out
  // quietly and not count on through memory beyond the table.
  set_counts(&p.settings, 1, 1, 1000000);
  auto product = std::find(strings.begin(), strings.end(), "product_name");
  strings.erase(product + 1, strings.end());
  parse(&p, strings);
  EXPECT_STREQ(p.table.product_name, "product_name");
  EXPECT_STREQ(p.table.product_version, "");
  EXPECT_STREQ(p.messages[message_disk_not_ready].text, "");
  // A missing title counts as an empty one, so it suppresses the message; the restart request is
  // exempt here as well.
  EXPECT_EQ(p.messages[message_disk_not_ready].message_state, message_suppressed);
  EXPECT_EQ(p.messages[message_restart_request].message_state, message_shown);
  EXPECT_STREQ(p.table.start_pins, "");
  EXPECT_STREQ(p.table.cabinet_names, "");
  EXPECT_STREQ(next_table_string(&p.table, p.table.cabinet_names), "");
}

TEST(StringTable, UnterminatedLastStringReadsAsEmpty) {
  std::vector<uint8_t> buffer = {'a', 0, 'b', 0, 'c', 'd'};  // "cd" has no NUL
  SettingsRecord settings{};
  StringTable table{};
  MessageEntry messages[message_count]{};
  parse_string_table(reinterpret_cast<const char*>(buffer.data()), static_cast<uint32_t>(buffer.size()),
                     &settings, &table, messages);
  EXPECT_STREQ(table.skipped_string_1, "a");
  EXPECT_STREQ(table.skipped_string_2, "b");
  EXPECT_STREQ(table.path_folders, "");
  EXPECT_STREQ(next_table_string(&table, table.skipped_string_2), "");
  parse_string_table(nullptr, 0, &settings, &table, messages);
  EXPECT_STREQ(table.cabinet_names, "");
}

TEST(StringTable, BlockStringsStopAtTheBlockEnd) {
  // A list of characters and not a literal, which would add a NUL and so terminate "th".
  const char bytes[] = {'o', 'n', 'e', 0, 't', 'w', 'o', 0, 't', 'h'};
  DataBlockView block{reinterpret_cast<const uint8_t*>(bytes), sizeof(bytes)};
  EXPECT_STREQ(block_string(&block, 0), "one");
  EXPECT_STREQ(block_string(&block, 1), "two");
  EXPECT_STREQ(block_string(&block, 2), "");  // unterminated
  EXPECT_STREQ(block_string(&block, 3), "");
  EXPECT_STREQ(block_string(&block, -1), "");
  DataBlockView absent{nullptr, 0};
  EXPECT_STREQ(block_string(&absent, 0), "");
}

}  // namespace
