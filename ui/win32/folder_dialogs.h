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

// Shows `caption` (null: empty) on button `id` of the dialog.
void show_dialog_button(HWND dialog, int id, const char* caption);

// The custom font, the text (with product_name where it holds a '%'), the
// title when given, the empty path field (read-only when asked), the
// placement and the foreground.
void init_folder_dialog(HWND dialog, const char* title, const char* text, int read_only);
