// The order of a run: the start-up every run shares, the continuation run
// after a restart, the normal run, and the clean-up at its end. The entry
// point, stub_start (driver/win32/main.cpp), calls them. Win32 side.
#pragma once

#include <cstdint>

#include "driver/command_line.h"

// The system facts of the run state (os_index, is_admin, is_wow64), probed
// in the order they depend on each other.
void probe_system();

// Every run first: clears the run state's folders, runs the system probes,
// reads the common-controls version and deletes a RunOnce value "Pendrel"
// left by an earlier run.
void start_up();

// The run started after a restart with "-s PATH"; returns the exit code.
int continuation_run(const char* pending_path);

// The run from a double-click: loads the setup data, prepares the run's
// folders, and so on; returns the exit code.
int normal_run();
// Frees the rich-edit library the normal run loaded for the page texts (the
// clean-up's step).
void close_rich_edit_library();

// The clean-up at the end of a run. The full clean-up starts with the page
// texts, the partial one (after failures before the pages exist) with the
// setup data. Both return the run's exit code: the full clean-up's from
// exit_code_of_run, taken before the lists it reads are freed; the partial
// one's is exit_code_failed.
int full_clean_up();
int partial_clean_up();

// The run's account in the log and its end (run_account.cpp): the
// settings that decide the run; the exit code of a run that reached the
// clean-up, from what it reached (driver/exit_code.h); and end_run, which
// logs the code, closes the log and returns the code.
void log_run_settings();
uint32_t exit_code_of_run();
int end_run(uint32_t code);

// The folders of a normal run (run_folders.cpp); the test hosts choose
// theirs with the same rules.
// The dated folder of this run in the system temporary folder, made there
// (run_temp_folder). It stays empty when the temporary folder cannot be
// named, so that nothing is made (or later deleted) relative to the
// current folder.
void make_run_temp_folder();
// working_folder: the executable's folder for the component menu and for
// an uncompressed payload without volumes, else `run_folder` (the normal
// run's run_temp_folder).
void choose_working_folder(const char* run_folder);
// install_folder from the destination setting: the package's own folder
// for an administrator or when the package names no user folder, else the
// user folder.
void choose_install_folder();

// The requests of a normal run's switches (quiet, no restart, the folder),
// for every module to read (base/win32/run_requests.h).
void take_run_requests(const CommandLine& switches);

// /? or a wrong switch: the list of switches, printed where an output is
// attached and shown in a message box (not for a wrong switch in a quiet
// run). Returns the exit code: exit_code_invalid_command_line for a wrong
// switch, else exit_code_stopped.
uint32_t show_switch_list(const CommandLine& switches);

// Internal errors 100 and 101 come before any setup data exists, so they are
// shown in a plain message box ("Error") owned by the desktop window.
void show_early_internal_error(uint32_t number);

// The folder of the executable with its trailing '\' (cut after the last
// '\' or ':' of its full path), into a 260-character buffer.
void exe_folder_of(char* buffer);

// Window creation: registers the background window's class and creates
// the window of background_mode, which becomes main_window (app_instance
// and, when the package has none, app_icon are set first). Returns 0, or
// the internal error to show: internal_error_background_class or
// internal_error_background_window (owner: the desktop window).
uint32_t create_background_window();

// The pages' body texts, pictures and header image (prepare_page_texts),
// before the windows. Returns 0, or internal_error_page_texts to show as
// the internal-error message before the partial clean-up.
uint32_t page_texts_step();

// Internal error numbers of the start.
constexpr uint32_t internal_error_extract = 100;  // extract_setup_data failed
constexpr uint32_t internal_error_load = 101;     // load_setup_data failed
constexpr uint32_t internal_error_background_window = 94;  // the background window could not be created
constexpr uint32_t internal_error_background_class = 95;   // its window class could not be registered
constexpr uint32_t internal_error_page_texts = 98;         // a page text could not be prepared
