#include "actions/shortcut_lists.h"

#include "base/shell_folders.h"
#include "base/windows_versions.h"

const ShortcutListInfo shortcut_lists[shortcut_list_count] = {
    {"group_shortcuts", &StringTable::group_shortcuts, &SettingsRecord::group_shortcut_count,
     list_of_shortcuts, csidl_programs, csidl_common_programs, nullptr, 1, 0, 0, 0},
    {"desktop_shortcuts", &StringTable::desktop_shortcuts, &SettingsRecord::desktop_shortcut_count,
     list_of_shortcuts, csidl_desktop_directory, csidl_common_desktop_directory, nullptr, 0, 0, 0, 0},
    {"sendto_shortcuts", &StringTable::sendto_shortcuts, &SettingsRecord::sendto_shortcut_count,
     list_of_shortcuts, csidl_sendto, csidl_sendto, nullptr, 0, 0, 0, 0},
    {"start_menu_shortcuts", &StringTable::start_menu_shortcuts,
     &SettingsRecord::start_menu_shortcut_count, list_of_shortcuts, csidl_startmenu,
     csidl_common_startmenu, nullptr, 0, 0, 0, 0},
    {"startup_shortcuts", &StringTable::startup_shortcuts, &SettingsRecord::startup_shortcut_count,
     list_of_shortcuts, csidl_startup, csidl_common_startup, nullptr, 0, 0, 0, 0},
    {"quick_launch_shortcuts", &StringTable::quick_launch_shortcuts,
     &SettingsRecord::quick_launch_shortcut_count, list_of_shortcuts, csidl_app_data, csidl_app_data,
     "Microsoft\\Internet Explorer\\Quick Launch", 0, 0, 0, 0},
    {"taskbar_pins", &StringTable::taskbar_pins, &SettingsRecord::taskbar_pin_count, list_of_pins, 0,
     0, nullptr, 0, windows_7, 5386, 5387},
    {"start_menu_pins", &StringTable::start_menu_pins, &SettingsRecord::start_menu_pin_count,
     list_of_pins, 0, 0, nullptr, 0, windows_7, 5381, 5382},
    {"start_pins", &StringTable::start_pins, &SettingsRecord::start_pin_count, list_of_pins, 0, 0,
     nullptr, 0, windows_8, 51201, 51394},
    {"programs_shortcuts", &StringTable::programs_shortcuts, &SettingsRecord::programs_shortcut_count,
     list_of_shortcuts, csidl_programs, csidl_common_programs, nullptr, 0, 0, 0, 0},
};

int shortcut_list_csidl(const ShortcutListInfo* list, int32_t all_users, int32_t os_index) {
  return all_users != 0 && os_index >= windows_2000 ? list->csidl_all_users : list->csidl_user;
}

int shortcut_list_applies(const ShortcutListInfo* list, int32_t count, int32_t os_index) {
  if (count <= 0) return 0;
  // Shortcut lists have no version limit; their min_os_index of 0 is not consulted.
  return list->kind == list_of_pins ? os_index >= list->min_os_index : 1;
}
