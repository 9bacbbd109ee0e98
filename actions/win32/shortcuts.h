// Shortcuts and pins: shell links into the package's folders, internet
// shortcuts, and the shell's pin verbs. Win32 side; the caller has
// initialised OLE on the thread.
#pragma once

#include <cstdint>

#include "actions/shortcut_lists.h"

// Creates the links of `count` consecutive rows of the string table,
// starting at `rows`, in `folder`. 1 when every row was processed, 0 when a
// malformed row ended the list.
int create_shortcuts(const char* rows, const char* folder, int32_t count);

// Gives the path of each of `count` pin rows to the shell verb whose name
// is SHELL32 string `verb_string`; each pin made goes on the install record
// with the verb that undoes it. 1, or 0 when a row lacks its second ';'.
int pin_items(const char* rows, int32_t count, uint32_t verb_string, uint32_t unpin_verb_string);

// Carries out the verb named by SHELL32 string `verb_string` on the file:
// 1 when such a verb was found and done.
int invoke_shell_verb(const char* path, uint32_t verb_string);

// The folder of a shortcut list (shell folder, the all-users rule, the
// group name or fixed subfolder). 1, or 0 when the shell has no such folder.
int shortcut_list_folder(const ShortcutListInfo* list, char* out, size_t capacity);
