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

// The value Wow64DisableWow64FsRedirection handed back: set by
// redirection_off, read by the redirection_restore that follows it.
extern void* saved_redirection;

// What harden_dll_search achieved (a DllSearchHardening value); read by
// load_common_controls.
extern int dll_search_hardening;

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
// The folder last chosen in the folder picker: written by pick_folder,
// read by its caller right after it (valid until the next pick).
extern char picked_folder[path_capacity];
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

// The previous-installation search. search_done_event: the manual-reset
// event the search signals when it has ended, made by the driver's
// previous-installation phase, which waits for it. previous_install_found:
// the search found an installation (with or without a folder). The
// processed count: entries of the list already handled, across the calls
// the search dialog makes (set and read only by the search).
extern HANDLE search_done_event;
extern int previous_install_found;
extern int previous_install_processed;

// What the search dialog looks for, set by the previous-installation
// search right before it creates the dialog; the texts point into the
// entry copy the dialog owns (and frees when its search has ended). Read
// by the search dialog and its searches.
struct FileSearchParameters {
  const char* file_name;
  int32_t mode;         // namespace search: 0 drives, 1 network, 2 both
  int32_t depth_limit;  // namespace search
  const char* folder_list;  // folder-list search: ","-separated, "<Path>" allowed
  int32_t recurse;          // folder-list search: subfolders too
  const char* title;
  const char* text;
};
extern FileSearchParameters file_search;
// The 500-byte buffer of read_registry_string's answer, valid until its
// next call.
extern char registry_string[500];

// The product's program found running: its process id (0: none) and its
// top-level windows (heap array, `count` used of `capacity`), collected by
// find_running_program; read by the driver and close_running_program_now.
// The process-status library ("psapi.dll"), loaded by the first search and
// kept.
extern DWORD program_running;
struct WindowList {
  HWND* windows;
  uint32_t count;
  uint32_t capacity;
};
extern WindowList program_windows;
extern HMODULE process_status_library;

// The executable's instance; set by the window creation.
extern HINSTANCE app_instance;
// The application icon: made from the icon block by load_setup_data, or
// null (the window creation then takes the executable's icon 102).
// Destroyed by the clean-up (destroy_app_icon).
extern HICON app_icon;
// "RICHED32.DLL", loaded from the system folder at the start of a normal
// run for the wizard's page texts; freed by the clean-up.
extern HMODULE rich_edit_library;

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
// The number of the last internal error shown (message 16), 0 for none:
// set by show_message, read by the exit code.
extern uint32_t internal_error_shown;
// A cancel was asked for: set by message handlers during the pumps (and by
// a cancel answer to a request); checked by the long work right after each
// pump.
extern int cancel_requested;
// GetTickCount of the last pump of pump_messages_when_due: set and read
// only there.
extern uint32_t last_pump_tick;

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

// The system's captions of the sheet's Next and Cancel buttons, saved by
// the wizard's first button setting (or by the caption probe before the
// Aero sheet) and put back on every page; read by the frame's Aero layout.
extern char saved_next_caption[100];
extern char saved_cancel_caption[100];
// The first activation of a page is still to come (set at the start, cleared
// by the page procedure), and the frame's first layout has been done (set
// by lay_out_wizard, read by the page procedure and the frame).
extern int wizard_first_activation;
extern int wizard_layout_done;
// The Setup Progress page has started the installation: set by the button
// setting of that page, read by it (the installation starts once).
extern int wizard_progress_started;
// A page could not go on, or the installation failed without a cancel: set
// by the pages, read by the sheet's cancel, which then closes without asking.
extern int wizard_setup_failed;

// Files waiting for a restart ("source;destination|" per file), or null:
// set by the replacement policy, read by the post-install actions and the
// finish step.
extern char* pending_replacements;

// The backup folder has been made: cleared by the install loop when it
// starts, set by the replacement policy's first backup of the run, read by
// the later ones (which then skip making it).
extern int backup_folder_made;

// version.dll's version-information functions, looked up by the
// replacement policy's newer test the first time it needs them (the DLL is
// loaded by full path from the system folder and kept); read only there.
// A pointer is null where the DLL or the function is missing.
using VersionSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using VersionInfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VersionQueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
struct VersionFunctions {
  int looked_up;  // the look-up has been made
  VersionSizeFn size;
  VersionInfoFn info;
  VersionQueryFn query;
};
extern VersionFunctions version_functions;

// The property-sheet functions of the loaded common controls, looked up by
// the wizard the first time it builds a sheet (comctl32 is loaded at run
// time, never imported); read only by the wizard. Null where missing.
struct SheetFunctions {
  int looked_up;  // the look-up has been made
  HPROPSHEETPAGE(WINAPI* create_page_a)(LPCPROPSHEETPAGEA);
  HPROPSHEETPAGE(WINAPI* create_page_w)(LPCPROPSHEETPAGEW);
  INT_PTR(WINAPI* sheet_a)(LPCPROPSHEETHEADERA);
  INT_PTR(WINAPI* sheet_w)(LPCPROPSHEETHEADERW);
};
extern SheetFunctions sheet_functions;

// "WNetGetUniversalNameA" of mpr.dll, looked up by the first network-path
// test (mpr.dll is loaded by full path and kept); read only by that test.
// Null where the DLL or the function is missing.
using UniversalNameFn = DWORD(WINAPI*)(LPCSTR, DWORD, LPVOID, LPDWORD);
struct UniversalNameFunction {
  int looked_up;  // the look-up has been made
  UniversalNameFn get;
};
extern UniversalNameFunction universal_name_function;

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
// The display's pixels per logical inch (LOGPIXELSY of the screen), 0
// until first asked for. Read once by dpi_scaled (window_layout.h), which
// every pixel figure of the windows and their pictures goes through.
extern int32_t display_dpi;
// Arial, height 15, weight 700: the wizard frame's branding text without a
// custom font. Made by the normal run at its start; deleted by the clean-up.
extern HFONT bold_font;

// The wizard pages' body texts: per page the bytes to stream into its body
// box (text null: the page has none) and their count, no NUL counted. Set
// by prepare_page_texts (pointing into the page document block or into
// page_text_buffers); read by the wizard's page creation.
struct PageTextBuffer {
  const char* text;
  uint32_t length;
};
extern PageTextBuffer page_texts[page_capacity];
// The buffers of the generated page texts (heap, page_text_capacity bytes
// each), null for pages with a document or no text. Made by
// prepare_page_texts, freed by free_page_texts in the clean-up.
extern char* page_text_buffers[page_capacity];
// The page picture (drawn on the wizard's pages) and the header image
// (drawn in the Wizard97 header by the wizard frame): bitmap file images
// inside the page document block, null when absent. Set by
// prepare_page_texts; cleared by free_page_texts.
extern const uint8_t* page_picture;
extern uint32_t page_picture_length;
extern const uint8_t* header_image;
extern uint32_t header_image_length;

// The wizard's page layout with a custom font: where the pages go, in the
// sheet's client coordinates (right 0: not computed yet), and in Wizard97
// style 1 where the header-less pages go. Computed by the first layout and
// the relayout (page_layout.h); read by the relayout.
extern RECT wizard_page_area;
extern RECT wizard_headerless_area;
// The Aero sheet with a custom font: character cells (cx average width, cy
// height with external leading) of the page font and of the custom font,
// measured on the first page; read by the Aero relayouts.
extern SIZE aero_page_font_cell;
extern SIZE aero_custom_font_cell;

// The caller's 260-character buffer whose path the request dialog shows, or
// null. Set by a caller right before show_message; the dialog copies an
// edited field back into it.
extern char* message_path;
// The copy of a path that show_message_with_path shows (message_path points
// at it while the dialog runs, so that an edit never reaches the caller's
// text). Written only by show_message_with_path.
extern char shown_path[path_capacity];

// The root of the volume drive of an uncompressed payload: set by
// copy_payload_volumes from the executable's drive, then changed by the
// user through the path field of each volume prompt; read by that copy for
// the next volume's files.
extern char volume_root[path_capacity];

// The folder that expand_folder_token's last answer lies in, when it is no
// folder of the run state: written by every expand_folder_token, read by
// its caller before the next expansion.
extern char folder_token_buffer[path_capacity];

// The message table. Its flags are constants; the string-table parse fills
// titles and texts; show_message reads it. A caller may replace one entry's
// text for one call (show_message_with_text).
extern MessageEntry message_table[message_count];

// The components chosen on the Choose Setup page: a heap array of copies
// of their records and its length. Set and freed by the wizard; read by
// run_component_programs (from the page and from the finish step).
extern ComponentRecord* chosen_components;
extern int32_t chosen_component_count;
// The image decoder's work (ui/win32/imaging): the still picture of the
// last decoded overlay GIF and the animation of an animated one. Set by
// draw_overlay_picture and animate_gif; read by the background window's
// paint and timer. The five buffers (heap) are replaced on the next
// decoding and freed by free_image_buffers at the clean-up.
struct ImageDecoderState {
  uint8_t* still_picture;       // information header, 256-entry colour table, rows; or null
  uint32_t still_picture_size;  // bytes of still_picture
  int32_t transparent_index;    // of the last decoded GIF; -1: none
  const uint8_t* gif;           // the GIF being animated (in the background image block), or null
  uint32_t gif_size;
  uint32_t next_frame;          // reading position of the next frame
  uint32_t first_frame;         // position of the first frame's blocks, where the animation repeats; 0: unknown
  uint32_t background_colour;   // what disposal 2 fills with (0x00RRGGBB)
  uint8_t* canvas;              // the picture composed so far: 32 bits, rows top-down
  uint8_t* saved_canvas;        // the canvas before the last frame (for disposal 3)
  uint32_t canvas_width;        // the logical screen
  uint32_t canvas_height;
  uint8_t* frame_pixels;        // the colour indices of the frame decoded last
  uint32_t frame_pixels_size;
  uint16_t previous_left;       // the previous frame's rectangle in the canvas
  uint16_t previous_top;
  uint16_t previous_width;
  uint16_t previous_height;
  uint8_t previous_disposal;    // and its disposal method
  int32_t overlay_x;            // the overlay's place in the window
  int32_t overlay_y;
  uint8_t* backdrop;            // the picture under a GIF overlay drawn scaled (32 bits, rows top-down, the
                                // drawn size); null when it is drawn at its natural size
  uint32_t backdrop_width;
  uint32_t backdrop_height;
};
extern ImageDecoderState image_state;
