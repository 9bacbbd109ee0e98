// Start-up of every run and the continuation run's hand-over.
#include <windows.h>

#include "actions/win32/registry_values.h"
#include "checks/win32/system_probes.h"
#include "driver/win32/common_controls.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "driver/exit_code.h"
#include "driver/win32/setup_run.h"

void probe_system() {
  // In this order: the administrator test reads os_index.
  os_index = get_os_index();
  is_admin = is_user_admin();
  is_wow64 = is_wow64_process();
}

void start_up() {
  previous_install_folder[0] = '\0';
  run_temp_folder[0] = '\0';
  exe_folder[0] = '\0';
  working_folder[0] = '\0';
  install_folder[0] = '\0';
  backup_folder_path[0] = '\0';

  probe_system();
  // The common controls are loaded at run time (never imported, see
  // system_library.h); the version query asks the loaded module.
  load_common_controls();
  check_common_controls_version();

  // A RunOnce value of an earlier run that was never carried out would start
  // a continuation run at the next restart. The settings are not loaded
  // yet, so the default registry view is used.
  delete_value(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Pendrel", 0);
}

namespace {

// The pending-operations file can be opened for reading.
int pending_file_readable(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

}  // namespace

int continuation_run(const char* pending_path) {
  main_window = GetDesktopWindow();
  sheet_window = main_window;
  log_step("continuation", "start");
  log_line("pending-operations file: %s", pending_path);
  // The replay of the pending-operations file at pending_path (with the
  // release of what it restores, the file's deletion and the self-delete
  // batch) belongs to the finish step, which does not exist yet: until it
  // does, the continuation run only tells whether its file can be read.
  const int replayed = pending_file_readable(pending_path);
  log_step("continuation", replayed ? "done" : "failed: the file cannot be read");
  return static_cast<int>(continuation_exit_code(replayed));
}

void exe_folder_of(char* buffer) {
  char path[path_capacity] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    buffer[0] = '\0';
    return;
  }
  split_path(buffer, path_capacity, nullptr, 0, path);
}
