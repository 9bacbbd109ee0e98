// The shortcut and pin lists in the order the post-install actions walk
// them, with their folders and the system versions they need. Portable.
#pragma once

#include <cstdint>

#include "base/settings_record.h"
#include "base/setup_data.h"

enum ShortcutListKind : int {
  list_of_shortcuts = 0,  // ShortcutEntry rows saved as links into a folder
  list_of_pins = 1,       // PinEntry rows given to a shell verb
};

struct ShortcutListInfo {
  const char* name;                  // the string-table slot's name
  const char* StringTable::*rows;    // first row
  int32_t SettingsRecord::*count;    // number of rows
  ShortcutListKind kind;
  int csidl_user;        // shell folder of the current user (shortcuts)
  int csidl_all_users;   // the all-users folder, or the same as csidl_user
  const char* subfolder; // appended below the shell folder, or null
  int below_group;       // the program group's name is appended
  int32_t min_os_index;  // pins: the first Windows version index that has the verb
  uint32_t verb_string;  // pins: SHELL32 string number of the verb's name
  uint32_t unpin_verb_string;  // pins: the same for the verb that undoes it (the uninstaller's)
};

constexpr int shortcut_list_count = 10;
extern const ShortcutListInfo shortcut_lists[shortcut_list_count];

// The shell folder of a shortcut list: the all-users folder when
// `shortcuts_for_all_users` is set on windows_2000 or later.
int shortcut_list_csidl(const ShortcutListInfo* list, int32_t all_users, int32_t os_index);

// 1 when the list is walked at all: rows counted, and for pins a system
// new enough for the verb.
int shortcut_list_applies(const ShortcutListInfo* list, int32_t count, int32_t os_index);
