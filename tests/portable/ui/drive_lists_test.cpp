// Which drives the folder page's two lists offer, and their texts.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/drive_lists.h"

namespace {

constexpr int fixed = drive_kind_fixed;
constexpr int removable = drive_kind_removable;
constexpr int none = drive_kind_none;

TEST(DriveLists, PassesOfEachList) {
  const struct {
    int choose_drive_only;
    // Values of 0 and below act as fixed drives only, and 9 acts like 3.
    int32_t drive_kinds;
    // A list is filled in up to two passes over the drives, and none marks an unused pass. Two
    // passes put one kind before the other; a single pass with both bits set takes both kinds
    // together.
    int choice[2];  // drop-down list
    int space[2];   // drive space list
  } cases[] = {
      {1, 0, {fixed, none}, {fixed, none}},
      {1, -4, {fixed, none}, {fixed, none}},
      {1, 1, {removable, none}, {removable, none}},
      // 2: removable first in the drop-down list, non-removable only in the space list
      {1, 2, {removable, fixed}, {fixed, none}},
      {1, 3, {fixed, removable}, {fixed | removable, none}},
      {1, 9, {fixed, removable}, {fixed | removable, none}},
      // without choose_drive_only the space list ignores drive_kinds
      {0, 1, {removable, none}, {fixed, none}},
      {0, 3, {fixed, removable}, {fixed, none}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.choose_drive_only << "/" << c.drive_kinds);
    // The drop-down list does not depend on choose_drive_only; the space list takes it as well.
    const DrivePasses choice = drive_choice_passes(c.drive_kinds);
    EXPECT_EQ(choice.pass[0], c.choice[0]);
    EXPECT_EQ(choice.pass[1], c.choice[1]);
    const DrivePasses space = drive_space_passes(c.choose_drive_only, c.drive_kinds);
    EXPECT_EQ(space.pass[0], c.space[0]);
    EXPECT_EQ(space.pass[1], c.space[1]);
  }
}

TEST(DriveLists, ChoiceEntries) {
  // A null or empty subfolder gives the bare root, and a leading backslash is not doubled.
  const struct {
    const char* subfolder;
    const char* entry;
  } cases[] = {
      {"", "D:\\"},
      {nullptr, "D:\\"},
      {"Acme", "D:\\Acme"},
      {"Acme\\Tools", "D:\\Acme\\Tools"},
      {"\\Acme", "D:\\Acme"},
  };
  for (const auto& c : cases) {
    char out[260];
    EXPECT_EQ(drive_choice_entry('D', c.subfolder, out, sizeof out), std::strlen(c.entry));
    EXPECT_STREQ(out, c.entry);
  }
  char small[6];
  // A long entry is cut to the buffer, and the result is the length stored (5, plus the
  // terminator), not the length needed.
  EXPECT_EQ(drive_choice_entry('E', "Program Files", small, sizeof small), 5u);
  EXPECT_STREQ(small, "E:\\Pr");
}

TEST(DriveLists, FreeSpace) {
  // 1000 clusters * 8 sectors * 512 bytes are 4096000 bytes, or 4000 KB.
  EXPECT_EQ(free_kilobytes_of_clusters(1000, 8, 512), 4000u);
  // One and a half kilobytes are rounded down.
  EXPECT_EQ(free_kilobytes_of_clusters(3, 1, 512), 1u);  // 1536 bytes
  // Beyond 32 bits: 0xFFFFFFFF clusters of 64 KB.
  EXPECT_EQ(free_kilobytes_of_clusters(0xFFFFFFFFu, 128, 512), 0xFFFFFFFFull * 64);
  char text[40];
  const struct {
    uint64_t kilobytes;
    const char* text;
  } cases[] = {{0, "0KB"}, {999, "999KB"}, {1000, "1,000KB"}, {123456789, "123,456,789KB"}};
  // A comma goes before each group of three digits counted from the right, so 999 gets none.
  for (const auto& c : cases) {
    drive_space_text(c.kilobytes, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
