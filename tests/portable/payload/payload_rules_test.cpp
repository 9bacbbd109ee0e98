// The payload phase's rules: which message a reader error becomes, the list
// of cabinets still to extract, progress positions, the extract-folder rule,
// and the walks over the volume list and the file list.
#include "payload/payload_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_table.h"
#include "cabinet/cabinet_reader.h"

namespace {

// Index -1 means there is no message to show. The raw codes 12 and -1 expect the same result as
// no_error, so a code outside the named set must stay silent rather than turn into an internal
// error.
TEST(PayloadErrorMessage, EveryReaderCodeMapsAsTheUserShouldSeeIt) {
  struct Case {
    int32_t code;
    int index;
    uint32_t number;
    // Set for target_file alone, the one error in the table whose message involves the target.
    int shows_target;
  };
  const Case cases[] = {
      {no_error, -1, 0, 0},
      {cabinet_not_found, message_internal_error, payload_cabinet_error, 0},
      {not_a_cabinet, message_internal_error, payload_cabinet_error, 0},
      {unknown_version, message_internal_error, payload_cabinet_error, 0},
      {corrupt_cabinet, message_internal_error, payload_cabinet_error, 0},
      {alloc_failed, message_out_of_memory, 0, 0},
      {bad_compression_type, message_internal_error, payload_cabinet_error, 0},
      {decoder_failed, message_internal_error, payload_cabinet_error, 0},
      {target_file, message_internal_error, payload_cabinet_error, 1},
      {reserve_mismatch, message_internal_error, payload_cabinet_error, 0},
      {wrong_cabinet, message_internal_error, payload_cabinet_error, 0},
      {user_abort, message_extraction_aborted, 0, 0},
      {12, -1, 0, 0},
      {-1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const PayloadErrorMessage m = payload_error_message(c.code);
    EXPECT_EQ(m.index, c.index) << c.code;
    EXPECT_EQ(m.number, c.number) << c.code;
    EXPECT_EQ(m.shows_target, c.shows_target) << c.code;
  }
}

TEST(PendingCabinetList, EntriesAreTakenInOrderAndClearedByNameWithoutCase) {
  const char* names[] = {"disk1.cab", "DISK2.CAB", "disk3.cab", "disk2.cab"};
  PendingCabinetList list{names, 4};
  // Positions 1 and 3 differ only in letter case and both match, hence 2. The second call finds
  // nothing left and returns 0, and the takes below must step over the cleared places: disk1,
  // disk3, then null.
  EXPECT_EQ(clear_pending_cabinet(&list, "Disk2.Cab"), 2);  // every entry of that name
  EXPECT_EQ(clear_pending_cabinet(&list, "disk2.cab"), 0);
  EXPECT_STREQ(take_pending_cabinet(&list), "disk1.cab");
  EXPECT_STREQ(take_pending_cabinet(&list), "disk3.cab");
  EXPECT_EQ(take_pending_cabinet(&list), nullptr);
  PendingCabinetList empty{nullptr, 0};
  // A list without storage gives the same null as a used-up one, so a caller can loop until null
  // without testing the count first.
  EXPECT_EQ(take_pending_cabinet(&empty), nullptr);
}

TEST(PayloadProgress, PositionsWithinTheSet) {
  EXPECT_EQ(cabinet_set_position(0, 3), 0);
  // 2 * 100 / 3 is cut to 66, not rounded to 67.
  EXPECT_EQ(cabinet_set_position(2, 3), 66);
  EXPECT_EQ(cabinet_set_position(1, 0), 0);
  // Half of the second of four cabinets: 25 + 50 / 4.
  EXPECT_EQ(cabinet_read_position(1, 4, 500, 1000), 37);
  // The last cabinet fully read must reach exactly 100: 75 + 100 / 4.
  EXPECT_EQ(cabinet_read_position(3, 4, 1000, 1000), 100);
  // A cabinet count of 0 acts as a count of 1 here, so 250 of 1000 gives 25 and nothing is divided
  // by zero.
  EXPECT_EQ(cabinet_read_position(0, 0, 250, 1000), 25);
  // Reads past the size (a continued cabinet's tail) stay at its end.
  EXPECT_EQ(cabinet_read_position(0, 1, 5000, 1000), 100);
  EXPECT_EQ(cabinet_read_position(0, 1, 5, 0), 0);
  // Sizes above 4 GiB do not overflow.
  EXPECT_EQ(cabinet_read_position(0, 1, 3ull << 32, 4ull << 32), 75);
}

TEST(ExtractFolder, TheExeTokenAPlainPathOrNoChange) {
  struct Case {
    const char* extract_folder;
    const char* result;  // null: unchanged
  };
  // The token matches in either case, but only when the text ends after it or a backslash follows.
  // The folder's final backslash and the one after the token become a single one in the result.
  const Case cases[] = {
      {"<Exe>", "D:\\setup\\"},
      {"<exe>\\unpacked\\files", "D:\\setup\\unpacked\\files"},
      {"C:\\Temp\\Payload", "C:\\Temp\\Payload"},
      {"<ProgramFiles>\\x", nullptr},
      {"<Exe>x", nullptr},
      {"C:\\a<b", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // The buffer is both input and output, so it starts with a known path that reveals an unwanted
    // write.
    char folder[260] = "C:\\Temp\\run\\";
    const int changed = apply_extract_folder(folder, sizeof(folder), c.extract_folder, "D:\\setup\\");
    EXPECT_EQ(changed, c.result != nullptr ? 1 : 0) << c.extract_folder;
    EXPECT_STREQ(folder, c.result != nullptr ? c.result : "C:\\Temp\\run\\") << c.extract_folder;
  }
  // A result that does not fit leaves the folder as it was.
  char small[12] = "C:\\run\\";
  // The joined path has 18 characters and needs 19 bytes, but the buffer has 12.
  EXPECT_EQ(apply_extract_folder(small, sizeof(small), "<Exe>\\long\\path", "D:\\setup\\"), 0);
  EXPECT_STREQ(small, "C:\\run\\");
}

// Collects the names of each part. The inner call moves begin forward and returns a positive value
// for a name, a negative one for a name that was passed over as too long, and 0 at the end of the
// part. A part without names still leaves an empty inner list.
std::vector<std::vector<std::string>> walk_volumes(const char* list) {
  std::vector<std::vector<std::string>> out;
  const char* cursor = list;
  const char *begin, *end;
  while (next_volume_part(&cursor, &begin, &end)) {
    out.emplace_back();
    char name[16];
    for (int got; (got = next_volume_name(&begin, end, name, sizeof(name))) != 0;)
      out.back().push_back(got > 0 ? name : "<too long>");
  }
  return out;
}

TEST(VolumeList, EmptyPartsAreSkippedAndOnlyEndedNamesCount) {
  using Volumes = std::vector<std::vector<std::string>>;
  EXPECT_EQ(walk_volumes("\\a;\\b;|\\c;"), (Volumes{{"\\a", "\\b"}, {"\\c"}}));
  // The last part ends with a bar, but its name lacks the semicolon and is dropped.
  EXPECT_EQ(walk_volumes("||\\a;||\\b;\\last|"), (Volumes{{"\\a"}, {"\\b"}}));
  EXPECT_EQ(walk_volumes("\\unended"), (Volumes{{}}));
  EXPECT_EQ(walk_volumes(""), (Volumes{}));
  EXPECT_EQ(walk_volumes("\\a-name-too-long-for-it;\\b;"), (Volumes{{"<too long>", "\\b"}}));
}

TEST(FileList, SourcesAreTheTextBeforeTheFirstSemicolonOfEachEndedRow) {
  // A row ends at its bar, so the final text without one is not returned. The row without a
  // semicolon is a source as a whole.
  const char* cursor = "\\app.exe;<InstallFolder>\\app.exe;0|\\plain|\\sub\\x.dll;d;1|trailing";
  std::vector<std::string> sources;
  char name[64];
  while (next_file_row_source(&cursor, name, sizeof(name))) sources.push_back(name);
  EXPECT_EQ(sources, (std::vector<std::string>{"\\app.exe", "\\plain", "\\sub\\x.dll"}));
  // A source too long for the buffer gives an empty name, and the walk goes on.
  cursor = "\\a-source-longer-than-eight;x|\\b;y|";
  char small[8];
  // The return value is still 1, so an empty name must not be taken for the end of the list.
  ASSERT_EQ(next_file_row_source(&cursor, small, sizeof(small)), 1);
  EXPECT_STREQ(small, "");
  ASSERT_EQ(next_file_row_source(&cursor, small, sizeof(small)), 1);
  EXPECT_STREQ(small, "\\b");
}

}  // namespace
