// Start-up of every run and the continuation run's hand-over.
#include <windows.h>

#include "actions/win32/registry_values.h"
#include "checks/win32/system_probes.h"
#include "driver/win32/common_controls.h"
#include "driver/win32/setup_data_loader.h"
#include "finish/win32/finish_step.h"
#include "install/win32/install.h"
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
  // yet, so the default registry view is used, and the user's own key
  // (a per-user package's) is cleared as well. Only the one name that older
  // packages shared goes: the values named after their own files are other
  // runs' work waiting for the restart (the continuation run removes its own).
  delete_value(HKEY_LOCAL_MACHINE, run_once_key, run_once_value, 0);
  delete_value(HKEY_CURRENT_USER, run_once_key, run_once_value, 0);
}

namespace {

// The RunOnce value that started this continuation (named after its file;
// the system normally removes it before starting the command, but a
// continuation started by hand or by a system that keeps it must not run
// again at the next restart), in both views and both roots.
void forget_run_once_value(const char* pending_path) {
  char name[path_capacity];
  char value[path_capacity];
  split_path(nullptr, 0, name, sizeof name, pending_path);
  if (run_once_value_name(name, value, sizeof value) >= sizeof value) return;
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  for (HKEY root : roots) {
    delete_value(root, run_once_key, value, 0);
    if (is_wow64) delete_value(root, run_once_key, value, 1);
  }
}

}  // namespace

int continuation_run(const char* pending_path) {
  // The desktop owns what the replay shows; there is no sheet, so the
  // message pump offers the desktop no property-sheet messages.
  main_window = GetDesktopWindow();
  sheet_window = nullptr;
  log_step("continuation", "start");
  log_line("pending-operations file: %s", pending_path);
  // Only the finish step's own pair goes: its file (replayed when whole,
  // dropped unreplayed when damaged, so that it never replays half or
  // again) and the executable copy. "-s" with any other file, or handed to
  // any other program, deletes nothing.
  int replayed = 0;
  const ContinuationAction action = replay_continuation_file(pending_path, &replayed);
  release_setup_data();
  free_install_lists();
  if (action != continuation_leave) {
    forget_run_once_value(pending_path);
    DeleteFileA(pending_path);
    delete_self();
  }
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
