// The run state: process-wide values owned by the driver and read or set by
// many modules. Declared once here; each field says who sets it and who
// reads it. Win32 side only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "driver/setup_data.h"

// System facts, set once at start-up by the probes, read everywhere.
extern int32_t os_index;   // Windows version index (see get_os_index)
extern int is_admin;       // 1 when the user is an administrator
extern int is_wow64;       // 1 for a 32-bit process on 64-bit Windows

// "GetDiskFreeSpaceExA" of kernel32, or null where the system lacks it. Set
// by get_os_index; read by the wizard's free-space display.
using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
extern DiskFreeSpaceExFn disk_free_space_ex;

// What harden_dll_search achieved (a DllSearchHardening value); read by
// load_common_controls.
extern int dll_search_hardening;

// Common-controls version, major in the high 16 bits, minor in the low 16;
// 0xFFFFFFFF until check_common_controls_version has run. Read by the driver
// (wizard style) and the wizard.
extern uint32_t comctl_version;

// Windows of the run: set by the background window and the wizard.
extern HWND main_window;   // the background window, or null
extern HWND sheet_window;  // the wizard sheet, or null

// Folders of the run (260 characters each), set by the driver's start-up.
extern char exe_folder[260];               // folder of the executable, ends with '\'
extern char run_temp_folder[260];          // the dated run folder in the system temp folder
extern char working_folder[260];           // where the payload is joined and extracted
extern char install_folder[260];           // the resolved install folder
extern char previous_install_folder[260];  // found by the previous-installation search
extern char backup_folder_path[260];       // resolved backup folder; empty until resolve_backup_folder
                                           // (or the backup page) fills it
extern int backup_folder_is_64bit;         // backup folder lies in the 64-bit system folder; set by
                                           // resolve_backup_folder, read by the replacement policy

// The run's settings record and string table, as the folder tokens read
// them (is_64bit_package, use_previous_folder, product_name). Filled by the
// setup data loader, or by hand in a test host; a slot not filled is null.
// folder_tokens.cpp reads them in one place (run_folder_token_sources), to
// be pointed at the loaded SetupData once the loader holds it.
extern SettingsRecord run_settings;
extern StringTable run_strings;

// Progress flags: set by the install loop and the wizard, read by the driver.
extern int install_entered;   // the installation has started
extern int install_done;      // the installation has finished
extern int cancel_requested;  // set by message handlers, checked after pumps

// Restart: set by the replacement policy and the restart question.
extern char* pending_replacements;  // list of files waiting for a restart, or null
extern int restart_pending;         // files wait for a restart
extern int restart_now;             // the user chose Restart Now (request dialog)
