// Process-wide state of a run that several modules share. Each value says
// who sets it and who reads it; everything else stays inside its module.
// Everything runs on the one user-interface thread.
#pragma once

#include <windows.h>

#include "driver/settings_record.h"
#include "driver/setup_data.h"
#include "ui/message_table.h"

// The desktop window until the background window exists, then that window.
// Set by the driver; read as the owner of messages shown before the wizard.
extern HWND main_window;

// The package's custom font, or null. Set by the driver after the setup data
// is loaded (create_custom_font); read by every dialog, which rescales to it.
extern HFONT custom_font_handle;

// The caller's 260-character buffer whose path the request dialog shows, or
// null. Set by a caller right before show_message; the dialog copies an
// edited field back into it.
extern char* message_path;

// The restart question was accepted with "restart now" selected. Set by the
// request dialog (message 15) and by the driver in a silent install; read by
// the finish step.
extern bool restart_now;

// The message table. Its flags are constants; the string-table parse fills
// titles and texts; show_message reads it. A caller may replace one entry's
// text for one call (show_message_with_text).
extern MessageEntry message_table[message_count];

// The loaded settings record and string table, or null before the setup data
// is loaded. Set by the setup data loader; read by the user-interface code
// (window placement, button captions).
extern const SettingsRecord* loaded_settings;
extern const StringTable* loaded_strings;
