// The folders of a normal run: the dated temporary folder, the working
// folder and the install folder, chosen from the settings as the run
// starts.
#include <windows.h>

#include <cstring>

#include "base/setting_values.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "driver/run_folder_name.h"
#include "driver/win32/setup_run.h"

void make_run_temp_folder() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  RunTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  char name[32];
  run_folder_name(time, name, sizeof name);

  DWORD length = GetTempPathA(sizeof run_temp_folder, run_temp_folder);
  if (length == 0 || length >= sizeof run_temp_folder) {
    run_temp_folder[0] = '\0';
    return;
  }
  append_path(run_temp_folder, name);
  // Not checked: the steps that use the folder fail on their own.
  make_folder_path(run_temp_folder);
}

void choose_working_folder(const char* run_folder) {
  const char* folder = run_settings.component_menu_mode != 0 ? exe_folder : run_folder;
  if (run_settings.payload_source == payload_uncompressed && run_settings.volume_count == 0) folder = exe_folder;
  lstrcpynA(working_folder, folder, sizeof working_folder);
}

void choose_install_folder() {
  const RunRequests& requests = run_requests();
  if (requests.folder_given) {
    // The administrator's folder (/D=, /DIR=) in the package's place: a
    // folder token resolves as in the setting, a relative path against the
    // current folder, and a trailing '\' goes, as the folder page leaves it.
    resolve_install_folder(requests.folder);
    char full[path_capacity];
    const DWORD full_length = GetFullPathNameA(install_folder, sizeof full, full, nullptr);
    if (full_length > 0 && full_length < sizeof full) lstrcpynA(install_folder, full, sizeof install_folder);
    const size_t length = std::strlen(install_folder);
    if (length > 3 && path_ends_with_backslash(install_folder, ansi_lead_byte)) install_folder[length - 1] = '\0';
    return;
  }
  const bool own_folder = is_admin || run_settings.user_destination_folder[0] == '\0';
  resolve_install_folder(own_folder ? run_settings.destination_folder : run_settings.user_destination_folder);
}
