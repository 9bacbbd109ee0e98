/*
 * Defines the globals through which the run's steps hand on their results: system facts, folders,
 * settings and the flags behind the exit code.
 */
#include "driver/run_state.h"

int32_t os_index = 0;
int is_admin = 0;
int is_wow64 = 0;
DiskFreeSpaceExFn disk_free_space_ex = nullptr;
uint32_t comctl_version = 0xFFFFFFFF;
int dll_search_hardening = 0;

HWND main_window = nullptr;
HWND sheet_window = nullptr;

char exe_folder[260] = {};
char run_temp_folder[260] = {};
char working_folder[260] = {};
char install_folder[260] = {};
char previous_install_folder[260] = {};
char backup_folder_path[260] = {};
int backup_folder_is_64bit = 0;
SettingsRecord run_settings = {};
StringTable run_strings = {};

int install_entered = 0;
int install_done = 0;
int cancel_requested = 0;

// Null or empty means that no file waits for a restart.
char* pending_replacements = nullptr;
int restart_pending = 0;
int restart_now = 0;
