/*
 * Exercises install records from encoding to reading back. Tests collect encoded entries and their
 * count in an `Encoded`, `build` turns them into a finished record, and `record_check` has to
 * accept those bytes before a cursor walks the view it fills. The refusal tests alter or cut
 * finished bytes and look at the status, while the union tests join an earlier checked view, or
 * null, with the raw entries of a new run and compare the result as short strings from `listed`.
 */
#include "base/install_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

RecordEntry make(uint8_t kind, const char* t0, const char* t1 = "", uint32_t number = 0, uint8_t view = 0) {
  // The entry only borrows the texts, so the strings passed in must outlive it. Unused slots point
  // at "" with length 0 rather than null. `strlen` stops at the first NUL, so a text with a NUL
  // inside needs its length set by hand.
  RecordEntry e = {};
  e.kind = kind;
  e.view = view;
  e.number = number;
  const char* texts[4] = {t0, t1, "", ""};
  for (int i = 0; i < 4; ++i) {
    e.text[i] = texts[i];
    e.length[i] = static_cast<uint32_t>(std::strlen(texts[i]));
  }
  return e;
}

struct Encoded {
  ByteBuffer entries = {};
  uint32_t count = 0;
  // The buffer is released here, so an `Encoded` is handed on by reference and not copied.
  ~Encoded() { byte_buffer_release(&entries); }
  void add(const RecordEntry& e) {
    // A failed ASSERT leaves only `add`, not the calling test. The count is raised after it, so it
    // stays equal to the number of entries that were really encoded.
    ASSERT_TRUE(record_encode_entry(&entries, e));
    ++count;
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(entries.data); }
};

std::vector<uint8_t> build(const Encoded& e) {
  ByteBuffer out = {};
  EXPECT_TRUE(record_build(&out, e.data(), e.entries.size, e.count));
  // The bytes are copied out before the release, so the caller gets a vector that no longer
  // depends on `out`.
  std::vector<uint8_t> bytes(out.data, out.data + out.size);
  byte_buffer_release(&out);
  return bytes;
}

// "kind:view:number:t0" for each entry of a checked record.
std::vector<std::string> listed(const std::vector<uint8_t>& file) {
  RecordView view;
  EXPECT_EQ(record_check(file.data(), file.size(), &view), record_ok);
  std::vector<std::string> out;
  RecordCursor cursor = {view.entries, view.entries + view.size};
  RecordEntry e;
  while (record_next(&cursor, &e)) {
    out.push_back(std::to_string(e.kind) + ":" + std::to_string(e.view) + ":" + std::to_string(e.number) + ":" +
                  std::string(e.text[0], e.length[0]));
  }
  // A walk that stops early on an entry it cannot read would otherwise look like a shorter but
  // valid list; comparing with the count of the view exposes it.
  EXPECT_EQ(out.size(), view.count);
  return out;
}

TEST(InstallRecord, RoundTripKeepsEveryFieldAndLongPaths) {
  Encoded e;
  // 3 + 5000 + 9 = 5012 characters, far past the classic 260-character path limit of Windows.
  const std::string deep = "C:\\" + std::string(5000, 'a') + "\\file.dll";
  RecordEntry file = make(entry_file, deep.c_str(), "C:\\backup\\file.dll", 0, 1);
  file.flags = record_existed;
  e.add(file);
  RecordEntry value = make(entry_registry_value, "Software\\Sample", "Name", 0x80000002u);
  // `make` fills two texts at most, so the third gets its pointer and its length here; one without
  // the other would encode the wrong text.
  value.text[2] = "old";
  value.length[2] = 3;
  value.aux = 1;
  e.add(value);
  const std::vector<uint8_t> bytes = build(e);
  RecordView view;
  ASSERT_EQ(record_check(bytes.data(), bytes.size(), &view), record_ok);
  RecordCursor cursor = {view.entries, view.entries + view.size};
  RecordEntry got;
  ASSERT_TRUE(record_next(&cursor, &got));
  EXPECT_EQ(got.kind, entry_file);
  EXPECT_EQ(got.view, 1);
  EXPECT_EQ(got.flags, record_existed);
  EXPECT_EQ(std::string(got.text[0], got.length[0]), deep);
  EXPECT_EQ(std::string(got.text[1], got.length[1]), "C:\\backup\\file.dll");
  ASSERT_TRUE(record_next(&cursor, &got));
  EXPECT_EQ(got.number, 0x80000002u);
  EXPECT_EQ(got.aux, 1u);
  EXPECT_EQ(std::string(got.text[1], got.length[1]), "Name");
  EXPECT_EQ(std::string(got.text[2], got.length[2]), "old");
  EXPECT_FALSE(record_next(&cursor, &got));
}

TEST(InstallRecord, EveryCutAndEveryFlippedByteIsRefused) {
  Encoded e;
  e.add(make(entry_folder, "C:\\Apps"));
  e.add(make(entry_file, "C:\\Apps\\a.exe"));
  const std::vector<uint8_t> bytes = build(e);
  RecordView view;
  // The buffer stays whole and only the size argument shrinks, so the check has to go by the size
  // it is told.
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_NE(record_check(bytes.data(), size, &view), record_ok) << size;
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> bad = bytes;
    // One bit changes per round, in header and entries alike. Which status results depends on the
    // byte hit, so the test rules out only record_ok.
    bad[at] ^= 0x40;
    EXPECT_NE(record_check(bad.data(), bad.size(), &view), record_ok) << at;
  }
  std::vector<uint8_t> longer = bytes;
  // A byte too many is refused as well: the size has to match the record exactly.
  longer.push_back(0);
  EXPECT_NE(record_check(longer.data(), longer.size(), &view), record_ok);
}

TEST(InstallRecord, StatusesTellWhatIsWrong) {
  Encoded e;
  e.add(make(entry_file, "C:\\Apps\\a.exe"));
  std::vector<uint8_t> bytes = build(e);
  RecordView view;
  EXPECT_EQ(record_check(bytes.data(), 10, &view), record_truncated);
  std::vector<uint8_t> other = bytes;
  other[0] = 'X';
  EXPECT_EQ(record_check(other.data(), other.size(), &view), record_not_a_record);
  std::vector<uint8_t> version = bytes;
  // The version byte has its own status, so a record of another version is not reported as merely
  // damaged.
  version[4] = 9;
  EXPECT_EQ(record_check(version.data(), version.size(), &view), record_unknown_version);
  std::vector<uint8_t> flipped = bytes;
  // Every length still fits after this change, so the structure gives no hint and only a check of
  // the contents can notice it.
  flipped[record_header_size + record_entry_head_size + 4 + 2] ^= 1;  // a byte of the path
  EXPECT_EQ(record_check(flipped.data(), flipped.size(), &view), record_damaged);
}

// A NUL inside a text would make the system act on a shorter path than
// the record names.
TEST(InstallRecord, TextWithNulIsRefused) {
  Encoded e;
  RecordEntry file = make(entry_file, "C:\\Apps\\a.exe");
  // The NUL is the eighth of 10 characters; `strlen` would have given 7. Encoding and building
  // both succeed, so the refusal comes from `record_check` alone.
  file.text[0] = "C:\\Apps\0\\x";
  file.length[0] = 10;
  e.add(file);
  const std::vector<uint8_t> bytes = build(e);
  RecordView view;
  EXPECT_EQ(record_check(bytes.data(), bytes.size(), &view), record_damaged);
}

// Five earlier entries and six new ones join to seven: the product name is replaced in place, the
// shared count becomes 1 + 1 = 2, app.exe in other letter case matches the earlier entry and keeps
// its spelling, and the repeated new.dll is added once. Earlier entries keep their order and new
// ones follow.
TEST(InstallRecord, UnionKeepsEarlierFactsAddsNewOnesAndCountsSharedRaises) {
  Encoded first;
  first.add(make(entry_text, "Tiny App 1.0", "", record_text_product_name));
  first.add(make(entry_folder, "C:\\Apps\\Tiny"));
  first.add(make(entry_file, "C:\\Apps\\Tiny\\old.dll"));
  first.add(make(entry_file, "C:\\Apps\\Tiny\\app.exe"));
  first.add(make(entry_shared_count, "C:\\Common\\lib.dll", "", 1));
  const std::vector<uint8_t> earlier = build(first);
  RecordView view;
  ASSERT_EQ(record_check(earlier.data(), earlier.size(), &view), record_ok);

  Encoded second;
  RecordEntry again = make(entry_file, "c:\\apps\\tiny\\APP.EXE");
  again.flags = record_existed;  // the first install's copy was there
  second.add(again);
  second.add(make(entry_file, "C:\\Apps\\Tiny\\new.dll"));
  second.add(make(entry_file, "C:\\Apps\\Tiny\\new.dll"));
  second.add(make(entry_file, "C:\\Apps\\Tiny\\app.exe", "", 0, 1));  // the other view is another file
  second.add(make(entry_shared_count, "C:\\Common\\lib.dll", "", 1));
  second.add(make(entry_text, "Tiny App 1.1", "", record_text_product_name));

  ByteBuffer out = {};
  ASSERT_TRUE(record_union(&view, second.data(), second.entries.size, second.count, &out));
  const std::vector<uint8_t> joined(out.data, out.data + out.size);
  byte_buffer_release(&out);
  const std::vector<std::string> expected = {
      "1:0:1:Tiny App 1.1",        "2:0:0:C:\\Apps\\Tiny",          "3:0:0:C:\\Apps\\Tiny\\old.dll",
      "3:0:0:C:\\Apps\\Tiny\\app.exe", "4:0:2:C:\\Common\\lib.dll", "3:0:0:C:\\Apps\\Tiny\\new.dll",
      "3:1:0:C:\\Apps\\Tiny\\app.exe"};
  EXPECT_EQ(listed(joined), expected);

  // The earlier file keeps its facts: it was not there before the first run.
  RecordView joined_view;
  ASSERT_EQ(record_check(joined.data(), joined.size(), &joined_view), record_ok);
  RecordCursor cursor = {joined_view.entries, joined_view.entries + joined_view.size};
  RecordEntry e;
  while (record_next(&cursor, &e)) {
    if (e.kind == entry_file) EXPECT_EQ(e.flags, 0) << std::string(e.text[0], e.length[0]);
  }
}

// Six entries shrink to four. Letter case does not tell two entries apart, but the number does, so
// the same key under 0x80000002 and 0x80000001 stays as two entries. `listed` prints these in
// decimal, as 2147483650 and 2147483649.
TEST(InstallRecord, UnionWithoutEarlierRecordDropsRepeats) {
  Encoded run;
  run.add(make(entry_registry_value, "Software\\S", "A", 0x80000002u));
  run.add(make(entry_registry_value, "software\\s", "a", 0x80000002u));
  run.add(make(entry_registry_value, "Software\\S", "A", 0x80000001u));
  // A file pinned to the taskbar and to the Start menu: two pins, each
  // undone by its own verb; the same pin twice is one.
  run.add(make(entry_pin, "C:\\Apps\\a.exe", "", 5387));
  run.add(make(entry_pin, "c:\\apps\\A.EXE", "", 5387));
  run.add(make(entry_pin, "C:\\Apps\\a.exe", "", 5382));
  ByteBuffer out = {};
  ASSERT_TRUE(record_union(nullptr, run.data(), run.entries.size, run.count, &out));
  const std::vector<uint8_t> joined(out.data, out.data + out.size);
  byte_buffer_release(&out);
  EXPECT_EQ(listed(joined), (std::vector<std::string>{"10:0:2147483650:Software\\S", "10:0:2147483649:Software\\S",
                                                      "16:0:5387:C:\\Apps\\a.exe", "16:0:5382:C:\\Apps\\a.exe"}));
}

TEST(InstallRecord, Crc32MatchesTheKnownCheckValue) {
  const char* text = "123456789";
  // The length 9 leaves out the terminating NUL, which would change the sum.
  EXPECT_EQ(record_crc32(0, reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
}

}  // namespace
