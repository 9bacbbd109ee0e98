#include "finish/continuation_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/portable/byte_buffer_string.h"
#include "tests/portable/le_bytes.h"

namespace {

using namespace std::string_literals;

// A file as the finish step writes it, with `replacements` as its list.
std::string pending_file(const char* replacements) {
  const std::string settings(settings_record_size, '\0');
  const std::string strings = "Sample\0"s;
  PendingOperations operations{};
  operations.replacements = pending_text_block(replacements, 0);
  operations.programs[0].command = pending_text_block("\"C:\\App\\p.exe\"", 0);
  operations.programs[0].folder = pending_text_block("C:\\App\\", 0);
  operations.settings = reinterpret_cast<const uint8_t*>(settings.data());
  operations.string_table = {reinterpret_cast<const uint8_t*>(strings.data()), static_cast<uint32_t>(strings.size())};
  ByteBuffer out{};
  EXPECT_TRUE(build_pending_operations(&out, &operations));
  return take_byte_buffer(&out);
}

TEST(ContinuationRules, VerdictOnTheBytes) {
  const std::string replacements = "C:\\t\\a.dll;C:\\App\\a.dll|C:\\t\\b.dll;C:\\App\\b.dll|";
  const std::string good = pending_file(replacements.c_str());
  std::string bad_flag = good;
  {
    // The last record's redirection flag, just before the settings record.
    std::vector<uint8_t> b(bad_flag.begin(), bad_flag.end());
    const size_t last_flag = good.size() - (4 + 7) - settings_record_size - 4;
    le_bytes::set32(b, last_flag, 7);
    bad_flag.assign(b.begin(), b.end());
  }
  std::string no_nul = good;
  no_nul[4 + replacements.size()] = 'x';  // the replacement list's NUL
  struct Case {
    const char* name;
    std::string bytes;
    PendingFileVerdict verdict;
  };
  const Case cases[] = {
      {"as written", good, pending_file_whole},
      {"no replacements", pending_file(""), pending_file_whole},
      {"empty", "", pending_file_damaged},
      {"cut inside a length", good.substr(0, 2), pending_file_damaged},
      {"cut in the settings record", good.substr(0, good.size() - 20), pending_file_damaged},
      {"last byte missing", good.substr(0, good.size() - 1), pending_file_damaged},
      {"bytes past the end", good + "tail", pending_file_damaged},
      {"an item without its ';'", pending_file("C:\\t\\a.dll;C:\\App\\a.dll|C:\\t\\b.dll|"), pending_file_damaged},
      {"a first block past the end", "\xF0\xFF\xFF\xFF"s + good.substr(4), pending_file_damaged},
      {"a flag neither 0 nor 1", bad_flag, pending_file_foreign},
      {"a text block without its NUL", no_nul, pending_file_foreign},
      // A document's first bytes read as a length beyond the file: the bytes
      // alone cannot tell it from a cut file, which is why the file's place
      // and name decide too.
      {"a user's document", "{\\rtf1\\ansi Dear reader, this is a letter.}", pending_file_damaged},
      {"a user's document with a small first number", "\x05\0\0\0hello, world"s, pending_file_foreign},
  };
  for (const Case& c : cases) {
    // An exact-size copy: the sanitizers catch any read beyond the bytes.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    PendingOperations read;
    EXPECT_EQ(pending_file_verdict(exact.data(), exact.size(), &read), c.verdict) << c.name;
  }
}

TEST(ContinuationRules, PendingFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"sfx1A2B.tmp", true}, {"SFX0.TMP", true},     {"sfxffff.tmp", true},   {"sfx.tmp", false},
      {"sfx12345.tmp", false}, {"sfx12g4.tmp", false}, {"sfx1A2B.tmp.doc", false}, {"report.doc", false},
      {"xsfx1.tmp", false},  {"sfx1.tm", false},     {"", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_pending_file_name(name) != 0, ours) << name;
}

TEST(ContinuationRules, SameFolder) {
  EXPECT_TRUE(same_folder("C:\\Users\\me\\Temp\\", "c:\\users\\ME\\temp"));
  EXPECT_TRUE(same_folder("C:\\WINDOWS\\TEMP", "C:\\windows\\temp\\"));
  EXPECT_FALSE(same_folder("C:\\Users\\me\\Downloads\\", "C:\\Users\\me\\Temp\\"));
  EXPECT_FALSE(same_folder("C:\\Users\\me\\Temp\\sub\\", "C:\\Users\\me\\Temp\\"));
  EXPECT_FALSE(same_folder("", ""));
}

// Only the finish step's pair is ever replayed or removed; the order of the
// checks decides which reason is logged.
TEST(ContinuationRules, ActionForTheFacts) {
  struct Case {
    ContinuationFacts facts;
    ContinuationAction action;
    const char* reason_part;  // null: no reason
  };
  const Case cases[] = {
      {{1, 1, 1, pending_file_whole}, continuation_replay, nullptr},
      {{1, 1, 1, pending_file_damaged}, continuation_discard, "damaged"},
      {{1, 1, 1, pending_file_foreign}, continuation_leave, "no pending-operations file"},
      {{1, 1, 0, pending_file_whole}, continuation_leave, "cannot be read"},
      {{1, 0, 1, pending_file_whole}, continuation_leave, "not the finish step's pending-operations file"},
      {{1, 0, 1, pending_file_damaged}, continuation_leave, "not the finish step's pending-operations file"},
      {{0, 1, 1, pending_file_whole}, continuation_leave, "not the finish step's copy"},
      {{0, 1, 1, pending_file_damaged}, continuation_leave, "not the finish step's copy"},
      {{0, 0, 0, pending_file_foreign}, continuation_leave, "not the finish step's copy"},
  };
  for (const Case& c : cases) {
    const char* reason = "unset";
    EXPECT_EQ(continuation_action(c.facts, &reason), c.action);
    if (c.reason_part == nullptr) {
      EXPECT_EQ(reason, nullptr);
    } else {
      ASSERT_NE(reason, nullptr);
      EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << reason;
    }
  }
}

// Each waiting run's RunOnce value and program copy are named after its own
// file, so that two runs waiting for one restart never share them.
TEST(ContinuationRules, NamesOfAWaitingRun) {
  struct Case {
    const char* program;
    const char* pending;
    const char* value;
    const char* copy;
  };
  const Case cases[] = {
      {"setup.exe", "sfx1A2B.tmp", "Pendrel-sfx1A2B", "setup-sfx1A2B.exe"},
      {"SETUP.EXE", "SFX7.TMP", "Pendrel-SFX7", "SETUP-SFX7.EXE"},
      {"my.product.setup.exe", "sfxF.tmp", "Pendrel-sfxF", "my.product.setup-sfxF.exe"},
      {"setup", "sfxF.tmp", "Pendrel-sfxF", "setup-sfxF"},
      {".exe", "sfxF.tmp", "Pendrel-sfxF", ".exe-sfxF"},
      {"setup.exe", "sfxF", "Pendrel-sfxF", "setup-sfxF.exe"},
  };
  for (const Case& c : cases) {
    char value[64];
    char copy[64];
    EXPECT_EQ(run_once_value_name(c.pending, value, sizeof value), std::strlen(c.value));
    EXPECT_STREQ(value, c.value);
    EXPECT_EQ(continuation_copy_name(c.program, c.pending, copy, sizeof copy), std::strlen(c.copy));
    EXPECT_STREQ(copy, c.copy) << c.program;
  }
  // Two files of the temporary folder: two values, two copies.
  char a[32], b[32];
  run_once_value_name("sfx1.tmp", a, sizeof a);
  run_once_value_name("sfx2.tmp", b, sizeof b);
  EXPECT_STRNE(a, b);
  // Cut to the buffer, always ended, with the length the whole name needs.
  char small[8];
  EXPECT_EQ(continuation_copy_name("setup.exe", "sfx1A2B.tmp", small, sizeof small), 17u);
  EXPECT_STREQ(small, "setup-s");
  EXPECT_EQ(run_once_value_name("sfx1A2B.tmp", small, 1), 15u);
  EXPECT_STREQ(small, "");
}

}  // namespace
