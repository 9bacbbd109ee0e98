#include "install/replace_rules.h"

ExistingFileDecision decide_existing_file(const ExistingFileFacts* facts, int (*is_newer)(void* context),
                                          void* context) {
  ExistingFileDecision d = {existing_keep, 0, 0};
  const int32_t mode = facts->replace_mode;
  if (mode == 1 || facts->never_overwrite == 2) return d;
  if (facts->read_only && !facts->overwrite_read_only) return d;
  if (mode <= 0 || facts->yes_to_all) {
    d.action = existing_replace;
    return d;
  }
  if (mode == 2 || mode == 4) {
    d.newer_tested = 1;
    const int newer = is_newer(context);
    if (newer && mode == 2) return d;
    if (!newer && !facts->read_only) {
      d.action = existing_replace;
      return d;
    }
    d.action = existing_ask;
    d.message = newer ? 3 : 2;
    return d;
  }
  d.action = existing_ask;
  d.message = facts->read_only ? 2 : 1;
  return d;
}

AnswerEffect replacement_answer_effect(int answer) {
  switch (answer) {
    case 7: return answer_keeps;
    case 103: return answer_replaces_all;
    case 2: return answer_cancels;
    default: return answer_replaces;
  }
}

int existing_version_is_newer(uint32_t existing_ms, uint32_t existing_ls, uint32_t new_ms, uint32_t new_ls) {
  return existing_ms > new_ms || (existing_ms == new_ms && existing_ls > new_ls);
}
