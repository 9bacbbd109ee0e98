#include "wizard/quiet_pages.h"

#include "base/setting_values.h"

QuietPageTake quiet_page_take(int32_t page_type, const SettingsRecord& s) {
  switch (page_type) {
    case page_license: return take_license;
    case page_setup_folder: return take_folder;
    case page_backup:
      if (s.backup_replaced_files == 0) return take_nothing;  // the page offers no backup
      return s.backup_default_yes != 0 ? take_backup_yes : take_backup_no;
    case page_desktop_icon:
      if (s.desktop_shortcut_count == 0) return take_nothing;
      return s.desktop_icon_default_yes != 0 ? take_desktop_icon_yes : take_desktop_icon_no;
    case page_web_link_question: return take_web_page_no;
    case page_progress: return take_install;
    case page_choose_setup:
      return s.show_install_all != 0 && s.install_all_checked != 0 ? take_all_components : take_no_component;
    default: return take_nothing;
  }
}

const char* quiet_page_take_text(QuietPageTake take) {
  switch (take) {
    case take_nothing: return "no choice";
    case take_license: return "license accepted (by the administrator)";
    case take_folder: return "install folder";
    case take_backup_yes: return "backup: yes";
    case take_backup_no: return "backup: no";
    case take_desktop_icon_yes: return "desktop icon: yes";
    case take_desktop_icon_no: return "desktop icon: no";
    case take_web_page_no: return "web page: not opened";
    case take_install: return "install";
    case take_all_components: return "components: all";
    case take_no_component: return "components: none chosen";
  }
  return "";
}
