// The user's answers: what the wizard's pages and the restart offer were
// told, kept apart from the package's settings record (run_settings), which
// stays as the package gave it. Each reader below gives the setting the
// run acts on: the package's, changed by the answer where one was given.
// The answered folders are the run state's install_folder (folder page)
// and backup_folder_path (backup page). Win32 side.
#pragma once

#include <cstdint>

#include "base/settings_record.h"

// Writers: the wizard's leave checks (backup, desktop icon, web question,
// the Setup Complete page's launch box);
// the finish step's ask_restart_offer (the restart offer), called by the
// wizard's Finish and by the driver without wizard. Readers: the functions
// below and put_answers_into; the driver's end of the run (restart_offer).
struct UserAnswers {
  bool backup_accepted;         // backup page: Yes
  bool backup_declined;         // backup page: No
  bool desktop_icon_declined;   // desktop-icon page: No
  bool web_page_accepted;       // web question: Yes, with a finish document
  bool finish_program_declined; // Setup Complete page: its launch box unticked
  // The offered restart at the end (offer_restart): 0 not asked,
  // restart_offer_declined, restart_offer_later or restart_offer_now.
  int32_t restart_offer;
};
constexpr int32_t restart_offer_declined = 1;
constexpr int32_t restart_offer_later = 2;
constexpr int32_t restart_offer_now = 3;

extern UserAnswers user_answers;

// Replaced files are backed up (backup_replaced_files, unless declined).
bool backs_up_replaced_files();
// The desktop shortcuts to make (desktop_shortcut_count, none if declined).
int32_t desktop_shortcuts_wanted();
// The finish document is opened (open_finish_document, or the web
// question's Yes), never in a quiet run.
bool opens_finish_document();
// The finish program is started (run_finish_program, unless its launch box
// on the Setup Complete page was unticked).
bool finish_program_wanted();

// `settings` (a copy of run_settings) with the answers put in, as the
// pending-operations file keeps them for the continuation run.
void put_answers_into(SettingsRecord* settings);
