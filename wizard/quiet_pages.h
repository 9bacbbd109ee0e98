// What a quiet run takes on each wizard page without showing it: the answer
// the page offers when it opens, as if Next were pressed at once. Portable;
// the quiet run (wizard/win32/quiet_run.cpp) applies and logs each.
#pragma once

#include <cstdint>

#include "base/settings_record.h"

enum QuietPageTake : uint8_t {
  take_nothing,              // a page without a choice (welcome, ready, texts, complete, unknown types)
  take_license,              // the administrator accepts the license for the user
  take_folder,               // the install folder as resolved
  take_backup_yes,           // backup page: Yes, into the backup folder
  take_backup_no,
  take_desktop_icon_yes,
  take_desktop_icon_no,
  take_web_page_no,          // a quiet run opens no web page for anyone to read
  take_install,              // the Setup Progress page: the installation runs here
  take_all_components,       // Choose Setup: "install all", checked
  take_no_component,         // Choose Setup: nothing is chosen until someone clicks
};

// The take of a page of `page_type` in a package with settings `s`.
QuietPageTake quiet_page_take(int32_t page_type, const SettingsRecord& s);

// The take as the log tells it ("license accepted ...", ...).
const char* quiet_page_take_text(QuietPageTake take);
