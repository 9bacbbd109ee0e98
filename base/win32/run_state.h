// The run state: process-wide values owned by the driver and read or set by
// many modules. Declared once here; each value says who sets it and who
// reads it; everything else stays inside its module. Everything runs on the
// one user-interface thread. Win32 side only.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <cstdint>

#include "base/path_text.h"
#include "base/settings_record.h"
#include "base/setup_data.h"
#include "base/component_record.h"
#include "base/message_table.h"

// System facts, set once at start-up by the probes, read everywhere.
extern int32_t os_index;   // Windows version index (see get_os_index)
extern int is_admin;       // 1 when the user is an administrator
extern int is_wow64;       // 1 for a 32-bit process on 64-bit Windows

// "GetDiskFreeSpaceExA" of kernel32, or null where the system lacks it. Set
// by get_os_index; read by the wizard's free-space display.
using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
extern DiskFreeSpaceExFn disk_free_space_ex;

// Common-controls version, major in the high 16 bits, minor in the low 16;
// comctl_version_not_read until check_common_controls_version has run. Read by the driver
// (wizard style) and the wizard.
constexpr uint32_t comctl_version_not_read = 0xFFFFFFFF;
extern uint32_t comctl_version;

// The desktop window until the background window exists, then that window.
// Set by the driver; read as the owner of messages shown before the wizard,
// and by the wait for a started program, which pumps once it is set.
extern HWND main_window;
// The wizard sheet, or null. Set by the wizard (a run without pages
// leaves it null; the continuation run puts main_window in its place);
// read by the message pump, which offers it every message first.
extern HWND sheet_window;

// Folders of the run (path buffers), cleared by the start-up.
// The executable's folder, ending with '\': set by the normal run
// (exe_folder_of); read by the folder tokens, the payload join and the
// extraction phases.
extern char exe_folder[path_capacity];
// The dated run folder in the system temporary folder: made by
// make_run_temp_folder; read by the working-folder choice and deleted by
// the clean-up.
extern char run_temp_folder[path_capacity];
// Where the payload is joined and extracted: chosen by
// choose_working_folder, moved by the payload join's extract folder and by
// the extraction phase (to its "~pd30"); read by the payload code, the
// install loop and the folder tokens.
extern char working_folder[path_capacity];
// The install folder: resolved by choose_install_folder; read by the
// folder tokens, the previous-installation copies and the shortcuts.
extern char install_folder[path_capacity];
// The previous installation's folder: set by the previous-installation
// search; read by the folder tokens and the carry-over and delete lists.
extern char previous_install_folder[path_capacity];
// The resolved backup folder; empty until resolve_backup_folder (or the
// backup page) fills it. Read by the replacement policy's backups.
extern char backup_folder_path[path_capacity];
// The backup folder lies in the 64-bit system folder: set by
// resolve_backup_folder, read by the replacement policy.
extern int backup_folder_is_64bit;

// The run's settings record and string table (slots point into the loaded
// string-table buffer; a slot not filled is null). All zero until the setup
// data is loaded. Filled by the setup data loader (or by hand in a test
// host); read by every module.
extern SettingsRecord run_settings;
extern StringTable run_strings;

// The executable's instance; set by the window creation.
extern HINSTANCE app_instance;

// A block of locked movable global memory holding setup data.
struct LoadedDataBlock {
  HGLOBAL handle;       // null: absent
  uint8_t* data;        // the locked bytes
  uint32_t length;
};
// The data blocks of the setup data, by DataBlockIndex. The skipped blocks
// are never kept, icon_block only as app_icon. Set by load_setup_data;
// read by the modules that use a block (registry list, component lists,
// images, page documents, uninstaller); released by the clean-up
// (release_setup_data).
extern LoadedDataBlock data_blocks[data_block_count];
// The string-table buffer that run_strings points into; kept (handle and
// length) because the finish step saves it for the continuation run.
// Set by load_setup_data; released by the clean-up.
extern LoadedDataBlock string_table_memory;

// The installation has started: set by the install loop; read by the
// wizard's pages and the driver, which then does not install again.
extern int install_entered;
// A cancel was asked for: set by message handlers during the pumps (and by
// a cancel answer to a request); checked by the long work right after each
// pump.
extern int cancel_requested;
// The install loop's progress: the progress bar and status line of the
// wizard's installation page while it is shown, else null (set by the
// wizard), and the files handled so far (its progress position), advanced
// by the extraction phase of an extracted payload (one a file), the
// install loop and the previous-installation copy; the volume copy of an
// uncompressed payload sets it to the files it copied.
extern HWND progress_bar;
extern HWND status_line;
extern int32_t install_progress_count;
extern int install_running;  // the install loop runs now: set by it, for the wizard's cancel
extern int fonts_added;      // a font was registered: set by the install loop and the continuation replay, for their WM_FONTCHANGE

// Files waiting for a restart ("source;destination|" per file), or null:
// set by the replacement policy, read by the post-install actions and the
// finish step.
extern char* pending_replacements;

// The lists the install loop collects for the post-install actions: text
// (heap, NUL-terminated, null until the first item) and the running size
// counter, which may exceed the text length. Set by the install loop
// (internet shortcuts: by the shortcut step); read by the post-install
// actions, the uninstaller files and the pending-operations file.
struct CollectedList {
  char* text;
  uint32_t size;
};
extern CollectedList com_server_list;         // installed path ";" "Y"/"N" "|"
extern CollectedList service_list;            // installed path ";" service definition "|"
extern char* dotnet_list;                     // path "|" text "|" flags "|", or null
extern CollectedList internet_shortcut_list;  // ".url" path "|"

// The post-install actions have run (they run once per run). Set by
// run_post_install_actions.
extern int post_install_done;

// The package's custom font, or null. Set by the driver after the setup data
// is loaded (create_custom_font); read by every dialog, which rescales to it.
extern HFONT custom_font_handle;
// Arial, height 15, weight 700: the wizard frame's branding text without a
// custom font. Made by the normal run at its start; deleted by the clean-up.
extern HFONT bold_font;

// The caller's 260-character buffer whose path the request dialog shows, or
// null. Set by a caller right before show_message; the dialog copies an
// edited field back into it.
extern char* message_path;
// The message table. Its flags are constants; the string-table parse fills
// titles and texts; show_message reads it. A caller may replace one entry's
// text for one call (show_message_with_text).
extern MessageEntry message_table[message_count];

// The components chosen on the Choose Setup page: a heap array of copies
// of their records and its length. Set and freed by the wizard; read by
// run_component_programs (from the page and from the finish step).
extern ComponentRecord* chosen_components;
extern int32_t chosen_component_count;
