// The existing-file rules: which modes keep, replace or ask, with which
// message, and when the newer test is made.
#include <gtest/gtest.h>

#include "base/message_table.h"
#include "base/setting_values.h"
#include "install/file_list.h"
#include "install/install_lists.h"
#include "install/replace_rules.h"

namespace {

// Stands in for the comparison of the two files: it gives a fixed answer and counts how often it
// is asked.
struct NewerProbe {
  int answer;
  int calls;
};
int probe(void* context) {
  NewerProbe* p = static_cast<NewerProbe*>(context);
  ++p->calls;
  return p->answer;
}

// One row of facts and the decision expected from them. A message of 0 means that no question is
// shown, and tested is the number of times the comparison may run, 0 or 1.
struct Case {
  int mode, read_only, overwrite_read_only, never_overwrite, yes_to_all, newer;
  ExistingFileAction action;
  int message;
  int tested;
};

TEST(ReplaceRules, EveryModeAgainstEveryFact) {
  const ExistingFileAction keep = existing_keep, repl = existing_replace, ask = existing_ask;
  // Modes and messages by short names, so that a case stays one line; -3, 5
  // and 9 are modes outside the list.
  constexpr int over = replace_overwrite, kept = replace_keep, if_newer = replace_keep_if_newer,
                asks = replace_ask, asks_nr = replace_ask_if_newer_or_read_only;
  constexpr int exists = message_file_exists, exists_ro = message_file_exists_read_only,
                newer = message_file_newer_exists;
  constexpr int never = file_flag_never_overwrite;
  // The rows also fix the order of the rules. The never-overwrite flag and a read-only file that
  // may not be overwritten keep the file even after Yes To All, and so does the keep mode. Yes To
  // All then replaces without comparing. When a file is both newer and read-only, the newer
  // message wins. Of the unlisted modes, -3 replaces while 5 and 9 ask.
  const Case cases[] = {
      // mode ro ovr never all newer
      {over, 0, 0, 0, 0, 0, repl, 0, 0},        {-3, 0, 0, 0, 0, 1, repl, 0, 0},
      {over, 1, 1, 0, 0, 0, repl, 0, 0},        {over, 1, 0, 0, 0, 0, keep, 0, 0},
      {kept, 0, 1, 0, 1, 0, keep, 0, 0},        {over, 0, 0, never, 0, 0, keep, 0, 0},
      {asks, 0, 0, never, 1, 0, keep, 0, 0},    {asks, 1, 0, 0, 1, 0, keep, 0, 0},
      {if_newer, 0, 0, 0, 0, 1, keep, 0, 1},    {if_newer, 0, 0, 0, 0, 0, repl, 0, 1},
      {if_newer, 1, 1, 0, 0, 0, ask, exists_ro, 1}, {if_newer, 1, 1, 0, 0, 1, keep, 0, 1},
      {asks, 0, 0, 0, 0, 0, ask, exists, 0},    {asks, 1, 1, 0, 0, 0, ask, exists_ro, 0},
      {asks_nr, 0, 0, 0, 0, 0, repl, 0, 1},     {asks_nr, 0, 0, 0, 0, 1, ask, newer, 1},
      {asks_nr, 1, 1, 0, 0, 1, ask, newer, 1},  {asks_nr, 1, 1, 0, 0, 0, ask, exists_ro, 1},
      {5, 0, 0, 0, 0, 0, ask, exists, 0},       {9, 1, 1, 0, 0, 0, ask, exists_ro, 0},
      // Yes To All: no question, no comparison.
      {if_newer, 0, 0, 0, 1, 1, repl, 0, 0},    {asks, 0, 0, 0, 1, 0, repl, 0, 0},
      {asks_nr, 1, 1, 0, 1, 1, repl, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ro " << c.read_only << " ovr "
                                    << c.overwrite_read_only << " never " << c.never_overwrite << " all "
                                    << c.yes_to_all << " newer " << c.newer);
    // The values are assigned by position, and the order differs from that of Case: read_only
    // comes last here but second there.
    ExistingFileFacts facts = {c.mode, c.overwrite_read_only, c.never_overwrite, c.yes_to_all, c.read_only};
    NewerProbe p = {c.newer, 0};
    ExistingFileDecision d = decide_existing_file(&facts, probe, &p);
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.message, c.message);
    // The comparison must not run when its result is not needed, so both the real calls and the
    // decision's own record of them are checked.
    EXPECT_EQ(p.calls, c.tested);
    EXPECT_EQ(d.newer_tested, c.tested);
  }
}

// No, Yes To All and Cancel each have an effect of their own, while Yes and OK both replace just
// this one file.
TEST(ReplaceRules, Answers) {
  EXPECT_EQ(replacement_answer_effect(answer_no), answer_keeps);
  EXPECT_EQ(replacement_answer_effect(answer_yes_to_all), answer_replaces_all);
  EXPECT_EQ(replacement_answer_effect(answer_cancel), answer_cancels);
  EXPECT_EQ(replacement_answer_effect(answer_yes), answer_replaces);
  EXPECT_EQ(replacement_answer_effect(answer_ok), answer_replaces);
}

TEST(ReplaceRules, VersionsCompareUnsignedMostSignificantFirst) {
  // The first number of each pair decides, and the second counts only when the first are equal.
  // Equal versions are not newer. As a signed number 0x80000000 would be negative and look older
  // than 0x7FFFFFFF, which is why both halves are tested with the top bit set.
  EXPECT_TRUE(existing_version_is_newer(0x00020000, 0, 0x00010005, 0));
  EXPECT_FALSE(existing_version_is_newer(0x00010005, 0, 0x00020000, 0));
  EXPECT_FALSE(existing_version_is_newer(1, 2, 1, 2));
  EXPECT_TRUE(existing_version_is_newer(1, 3, 1, 2));
  EXPECT_TRUE(existing_version_is_newer(0x80000000u, 0, 0x7FFFFFFF, 0xFFFFFFFFu));
  EXPECT_TRUE(existing_version_is_newer(1, 0x80000000u, 1, 1));
}

}  // namespace
