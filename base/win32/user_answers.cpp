/*
 * Works out each setting on demand from run_settings and user_answers and changes neither, so an
 * answer recorded later shows in the next call. put_answers_into instead edits the record it is
 * given, which the caller must supply.
 */
#include "base/win32/user_answers.h"

#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"

UserAnswers user_answers = {};

bool backs_up_replaced_files() { return run_settings.backup_replaced_files != 0 && !user_answers.backup_declined; }

int32_t desktop_shortcuts_wanted() {
  return user_answers.desktop_icon_declined ? 0 : run_settings.desktop_shortcut_count;
}

// A quiet run opens no document for anyone to read.
bool opens_finish_document() {
  return !quiet_run() && (run_settings.open_finish_document != 0 || user_answers.web_page_accepted);
}

bool finish_program_wanted() { return run_settings.run_finish_program != 0 && !user_answers.finish_program_declined; }

// A field without an answer keeps its value. For offer_restart, only a declined offer clears it;
// later or now leaves it alone.
void put_answers_into(SettingsRecord* settings) {
  if (user_answers.backup_accepted) settings->backup_replaced_files = 1;
  if (user_answers.backup_declined) settings->backup_replaced_files = 0;
  if (user_answers.desktop_icon_declined) settings->desktop_shortcut_count = 0;
  if (user_answers.web_page_accepted) settings->open_finish_document = 1;
  if (user_answers.restart_offer == restart_offer_declined) settings->offer_restart = 0;
}
