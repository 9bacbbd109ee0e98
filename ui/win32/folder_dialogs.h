// The locate-folder dialog of the previous-installation search, and what
// it shares with the search dialog: both sit on the request dialog's
// template. Win32 side.
#pragma once

#include <windows.h>

// The modal locate-folder dialog, owned by the desktop window: OK stores
// the typed or browsed folder in previous_install_folder and answers 1,
// Cancel answers 2. `title` and `text` (with product_name for a "%s") may
// be null or empty.
int locate_folder(const char* title, const char* text);

// The search dialog's side of the template: the modeless dialog (owner:
// the desktop window) with `procedure`, or null; its set-up (the custom
// font, the text with product_name where it holds a '%', the title when
// given, the read-only path field, the first button as Cancel, placement
// and foreground); the path it shows; and whether a command is a click on
// its Cancel button.
HWND create_search_dialog(DLGPROC procedure, LPARAM parameter);
void init_search_dialog_texts(HWND dialog, const char* title, const char* text);
void show_looked_at(HWND dialog, const char* path);
int is_search_cancel(WPARAM command);
