// The run state: the values several modules share, grouped by what they
// are about, each group saying who writes it and who reads it. State that
// one module alone uses lives in that module; the run's outcome and the
// user's answers have records of their own (run_outcome.h,
// user_answers.h). Everything runs on the one user-interface thread. Win32
// side only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/path_text.h"
#include "base/settings_record.h"
#include "base/setup_data.h"
#include "base/component_record.h"
#include "base/message_table.h"

// System facts, probed once by the start-up (probe_system,
// check_common_controls_version) and only read afterwards: os_index and
// is_wow64 by every module that chooses by the system, is_admin by the
// install-folder choice and the run log.
extern int32_t os_index;   // Windows version index (see get_os_index)
extern int is_admin;       // 1 when the user is an administrator
extern int is_wow64;       // 1 for a 32-bit process on 64-bit Windows
// "GetDiskFreeSpaceExA" of kernel32, or null where the system lacks it. Set
// by get_os_index; read by the folder page's list of drives and their free
// space (ui/win32/drive_lists).
using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
extern DiskFreeSpaceExFn disk_free_space_ex;
// Common-controls version, major in the high 16 bits, minor in the low 16;
// comctl_version_not_read until check_common_controls_version has run.
// Read by the driver's choice of the wizard's look and by the drive list's
// extended styles.
constexpr uint32_t comctl_version_not_read = 0xFFFFFFFF;
extern uint32_t comctl_version;

// The run's windows.
// The desktop window until the background window exists, then that window:
// set by the start-up, the normal run and the window creation. Read as the
// owner of messages, of the wizard sheet and of the run without wizard, by
// the wizard's pages (which enable it again when the sheet ends, and post
// the Aero relayout to it), and by the wait for a started program, which
// pumps once it is set.
extern HWND main_window;
// The wizard sheet, or null: set by the wizard when the sheet exists,
// cleared by the start-up and by the driver before and after the wizard;
// the run without wizard puts main_window in its place. Read by the
// message pumps, which offer it every message first, by the restart
// questions as their owner and by the Aero relayout.
extern HWND sheet_window;
// The executable's instance: set by the window creation; read for the
// program's resources (the driver's finish step, the wizard's pages and
// sheet, the background pictures).
extern HINSTANCE app_instance;
// The package's custom font, or null: made by the driver after the setup
// data is loaded (create_custom_font), deleted by the clean-up; read by the
// dialogs, the wizard's pages, frame and sheet, and the page layout, which
// rescale to it.
extern HFONT custom_font_handle;
// Arial, height 15, weight 700: the wizard frame's branding text without a
// custom font. Made by the normal run at its start; read by the frame;
// deleted by the clean-up.
extern HFONT bold_font;

// Folders of the run (path buffers), cleared by the start-up.
// The executable's folder, ending with '\': set by the normal run
// (exe_folder_of); read by the folder tokens, the working-folder choice,
// the payload join, the volume copy and the extraction phase.
extern char exe_folder[path_capacity];
// The dated run folder in the system temporary folder: made by
// make_run_temp_folder; read by the working-folder choice and by the
// program launches of the finish step (their batch files and start
// folder); deleted by the clean-up (or by the run's end at once after a
// restart was started).
extern char run_temp_folder[path_capacity];
// Where the payload is joined and extracted: chosen by
// choose_working_folder, moved by the payload join's extract folder and by
// the extraction phase (to its "~pd30"); read by the payload code, the
// extraction phase, the folder tokens, the run log and the finish step
// (which removes it when empty).
extern char working_folder[path_capacity];
// The install folder: resolved by choose_install_folder (from the
// package's setting), replaced by the previous installation's folder
// (take_previous_folder), the folder page's leave check and the
// continuation run's saved settings. Read by the folder tokens, the folder
// page, the previous-installation copies, the internet shortcuts, the run
// log and the pending-operations file.
extern char install_folder[path_capacity];
// The previous installation's folder: set by the previous-installation
// search and its dialogs; trimmed and read by the driver
// (take_previous_folder); read by the folder tokens, the carry-over and
// delete lists and the program launches.
extern char previous_install_folder[path_capacity];
// The resolved backup folder; empty until resolve_backup_folder (from the
// backup page's display, or from the replacement policy's first backup)
// fills it; the backup page's leave check and the continuation run's saved
// settings replace it. Read by the backup page, the replacement policy's
// backups and the pending-operations file.
extern char backup_folder_path[path_capacity];
// The backup folder lies in the 64-bit system folder: set by
// resolve_backup_folder, read by the replacement policy.
extern int backup_folder_is_64bit;

// The setup data. The run's settings record and string table (slots point
// into the loaded string-table buffer; a slot not filled is null): all zero
// until the setup data is loaded. Filled by the setup data loader (or the
// continuation run from the pending-operations file, or by hand in a test
// host); read by every module. The record stays as the package gave it.
extern SettingsRecord run_settings;
extern StringTable run_strings;
// A block of locked movable global memory holding setup data.
struct LoadedDataBlock {
  HGLOBAL handle;       // null: absent
  uint8_t* data;        // the locked bytes
  uint32_t length;
};
// The data blocks of the setup data, by DataBlockIndex. The skipped blocks
// are never kept, icon_block only as app_icon. Set by load_setup_data (the
// registry list also by the continuation run); read by the modules that
// use a block (registry list, component lists and programs, images, page
// documents, uninstaller, pending-operations file); released by the
// clean-up (release_setup_data).
extern LoadedDataBlock data_blocks[data_block_count];
// The string-table buffer that run_strings points into; kept (handle and
// length) because the finish step saves it for the continuation run, which
// restores it. Set by load_setup_data; released by the clean-up.
extern LoadedDataBlock string_table_memory;
// The message table. Its flags are constants; the string-table parse (of
// the loader, and of the continuation run) fills titles and texts;
// show_message reads it. A caller may replace one entry's text for one call
// (show_message_with_text, the volume prompt).
extern MessageEntry message_table[message_count];
// The caller's 260-character buffer whose path the request dialog shows, or
// null. Set by a caller right before show_message (the extraction's
// messages, the volume prompt, show_message_with_path); the dialog copies
// an edited field back into it.
extern char* message_path;

// The long work and its cancel.
// A cancel was asked for: set by message handlers during the pumps (the
// wizard's cancel, the search dialog's Cancel) and by a cancel answer to a
// request; cleared by the search dialog before its search, by the progress
// page before it installs and by the extraction before each cabinet (a
// cancel skips the rest of one cabinet). Checked by the long work right
// after each pump, and read by the driver and its exit code.
extern int cancel_requested;
// The installation has started: set by the install loop; read by the
// driver after the wizard, which then does not install again.
extern int install_entered;
// The files the install loop has handled so far (its progress position):
// advanced by the extraction phase of an extracted payload (one a file),
// the install loop and the previous-installation copy; the volume copy of
// an uncompressed payload sets it to the files it copied.
extern int32_t install_progress_count;
// The install loop runs now: set and cleared by it; read by the wizard's
// cancel, Back and leave check of the progress page.
extern int install_running;
// A font was registered: set by the install loop and the continuation
// replay; read by the finish step and the replay for their WM_FONTCHANGE.
extern int fonts_added;

// What the install loop collects for the actions and the restart.
// Files waiting for a restart ("source;destination|" per file), or null:
// appended by the replacement policy (or restored by the continuation
// run), freed by free_install_lists; read by the post-install actions, the
// wizard's Finish and the driver (files_wait), the replacement at restart
// and the pending-operations file.
extern char* pending_replacements;
// The lists for the post-install actions: text (heap, NUL-terminated, null
// until the first item) and the running size counter, which may exceed the
// text length. Set by the install loop (internet shortcuts: by the shortcut
// step); read by the post-install actions and the uninstaller files; the
// first three also saved in the pending-operations file and restored from
// it by the continuation run. Freed by free_install_lists.
struct CollectedList {
  char* text;
  uint32_t size;
};
extern CollectedList com_server_list;         // installed path ";" "Y"/"N" "|"
extern CollectedList service_list;            // installed path ";" service definition "|"
extern char* dotnet_list;                     // path "|" text "|" flags "|", or null
extern CollectedList internet_shortcut_list;  // ".url" path "|"
// The post-install actions have run (they run once per run): set by
// run_post_install_actions; read by it, by the finish step (which runs
// them when they have not run) and by the driver after the wizard.
extern int post_install_done;

// The components chosen on the Choose Setup page (in a quiet run: every
// component). Set and freed by that page's module (choose_setup_page);
// read by run_component_programs (from the page, from the quiet run and
// from the finish step) and by the finish step (count).
struct ChosenComponents {
  ComponentRecord* records;  // heap array of copies of their records, or null
  int32_t count;
};
extern ChosenComponents chosen_components;
