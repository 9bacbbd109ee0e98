/*
 * Decides by ordered tests, where the first match wins: reasons to keep, then plain replacement,
 * then the newer comparison, then a question. The caller carries out the action and maps the
 * user's reply with replacement_answer_effect.
 */
#include "install/replace_rules.h"

#include "base/message_table.h"
#include "base/setting_values.h"
#include "install/file_list.h"

ExistingFileDecision decide_existing_file(const ExistingFileFacts* facts, int (*is_newer)(void* context),
                                          void* context) {
  ExistingFileDecision d = {existing_keep, 0, 0};
  const int32_t mode = facts->replace_mode;
  if (mode == replace_keep || facts->never_overwrite == file_flag_never_overwrite) return d;
  if (facts->read_only && !facts->overwrite_read_only) return d;
  // Yes To All comes after the read-only test, so it cannot replace a read-only file the package
  // protects.
  if (mode <= replace_overwrite || facts->yes_to_all) {
    d.action = existing_replace;
    return d;
  }
  if (mode == replace_keep_if_newer || mode == replace_ask_if_newer_or_read_only) {
    d.newer_tested = 1;
    const int newer = is_newer(context);
    if (newer && mode == replace_keep_if_newer) return d;
    if (!newer && !facts->read_only) {
      d.action = existing_replace;
      return d;
    }
    // Reached by a newer file in the asking mode, or by a read-only one that is not newer in
    // either mode.
    d.action = existing_ask;
    d.message = newer ? message_file_newer_exists : message_file_exists_read_only;
    return d;
  }
  d.action = existing_ask;
  d.message = facts->read_only ? message_file_exists_read_only : message_file_exists;
  return d;
}

AnswerEffect replacement_answer_effect(int answer) {
  switch (answer) {
    case answer_no: return answer_keeps;
    case answer_yes_to_all: return answer_replaces_all;
    case answer_cancel: return answer_cancels;
    default: return answer_replaces;
  }
}

int existing_version_is_newer(uint32_t existing_ms, uint32_t existing_ls, uint32_t new_ms, uint32_t new_ls) {
  // Existing 0x00010002 beats new 0x00010001 whatever the low words hold; equal versions give 0.
  return existing_ms > new_ms || (existing_ms == new_ms && existing_ls > new_ls);
}
