// The default a quiet run takes on each page, from the package's settings.
#include <gtest/gtest.h>

#include "base/setting_values.h"
#include "wizard/quiet_pages.h"

namespace {

TEST(QuietPages, EachPageTakesWhatItOffersWhenItOpens) {
  struct Case {
    int32_t type;
    // Sets only the fields a case depends on. The lambdas capture nothing, so they convert to this
    // plain function pointer.
    void (*settings)(SettingsRecord*);
    QuietPageTake take;
  };
  // A default counts only when its page has something to offer: the backup needs
  // backup_replaced_files, the icon at least one shortcut, and all components both
  // show_install_all and install_all_checked. The web page question is answered no even when its
  // default is yes, and a checked finish program is not taken either.
  const Case cases[] = {
      {page_welcome, [](SettingsRecord*) {}, take_nothing},
      {page_license, [](SettingsRecord*) {}, take_license},
      {page_setup_folder, [](SettingsRecord*) {}, take_folder},
      {page_backup, [](SettingsRecord*) {}, take_nothing},  // the package keeps no backup
      {page_backup, [](SettingsRecord* s) { s->backup_replaced_files = 1; }, take_backup_no},
      {page_backup, [](SettingsRecord* s) { s->backup_replaced_files = 1, s->backup_default_yes = 1; }, take_backup_yes},
      {page_desktop_icon, [](SettingsRecord*) {}, take_nothing},  // no desktop shortcut to make
      {page_desktop_icon, [](SettingsRecord* s) { s->desktop_shortcut_count = 1; }, take_desktop_icon_no},
      {page_desktop_icon, [](SettingsRecord* s) { s->desktop_shortcut_count = 2, s->desktop_icon_default_yes = 1; },
       take_desktop_icon_yes},
      {page_web_link_question, [](SettingsRecord* s) { s->web_page_default_yes = 1; }, take_web_page_no},
      {page_ready, [](SettingsRecord*) {}, take_nothing},
      {page_progress, [](SettingsRecord*) {}, take_install},
      {page_complete, [](SettingsRecord* s) { s->finish_program_checked = 1; }, take_nothing},
      {page_choose_setup, [](SettingsRecord* s) { s->show_install_all = 1; }, take_no_component},
      {page_choose_setup, [](SettingsRecord* s) { s->install_all_checked = 1; }, take_no_component},
      {page_choose_setup, [](SettingsRecord* s) { s->show_install_all = 1, s->install_all_checked = 1; },
       take_all_components},
      {11, [](SettingsRecord*) {}, take_nothing},  // a type the wizard does not know
  };
  for (const Case& c : cases) {
    // Every case starts from a zeroed record, so no setting carries over from the case before.
    SettingsRecord s{};
    c.settings(&s);
    EXPECT_EQ(quiet_page_take(c.type, s), c.take) << c.type;
    // Every choice must have a text of its own to report, take_nothing included.
    EXPECT_STRNE(quiet_page_take_text(c.take), "");
  }
}

}  // namespace
