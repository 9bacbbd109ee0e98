// The normal run, from the start to the previous-installation phase and
// the payload join. The steps after it (windows, wizard, installation,
// finish) are not built yet: the run goes on to the full clean-up.
#include <windows.h>

#include "actions/win32/post_install.h"
#include "base/setting_values.h"
#include "base/win32/run_log.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "driver/win32/previous_install_phase.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "finish/win32/finish_step.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// Common controls 4.72 and older cannot show the Wizard97 and Aero styles.
constexpr uint32_t last_classic_only_version = 0x00040048;

// What the wizard's pages draw with: the rich-edit library for the page
// texts, by full path. (The wizard frame's bold title font, Arial 15 at
// weight 700, is made here once the frame exists.)
void open_page_resources() { rich_edit_library = load_system_library("RICHED32.DLL"); }

// The setup data, unpacked into `path` and loaded. Nothing of it can be
// shown before it is loaded, so a failure is the plain internal-error box.
// 1 or 0.
int load_package_setup_data(char (&path)[path_capacity]) {
  log_step("setup data", "start");
  if (!extract_setup_data(path)) {
    log_step("setup data", "failed: internal error 100");
    show_early_internal_error(internal_error_extract);
    return 0;
  }
  if (!load_setup_data(path)) {
    log_step("setup data", "failed: internal error 101");
    show_early_internal_error(internal_error_load);
    return 0;
  }
  log_step("setup data", "done");
  return 1;
}

// The package's custom font, and the classic wizard where the common
// controls are too old for the others.
void apply_look_settings() {
  if (run_settings.use_custom_font != 0) custom_font_handle = create_custom_font(&run_settings);
  if (comctl_version == comctl_version_not_read || comctl_version <= last_classic_only_version)
    run_settings.wizard_style = wizard_classic;
}

void choose_run_folders() {
  make_run_temp_folder();
  exe_folder_of(exe_folder);
  choose_working_folder(run_temp_folder);
  choose_install_folder();
}

// The run ends at once after a restart was started: only the run's
// folder goes.
int end_at_once() {
  if (run_temp_folder[0] != '\0') delete_folder_tree(run_temp_folder);
  return 0;
}

// A package without pages installs its files at once, changes the system,
// asks about a restart when files wait for one and finishes. (The windows
// and the wizard come here once they exist.) There is no sheet:
// sheet_window stays null, so that the message pump offers the desktop no
// sheet messages. Returns the exit code.
int install_without_wizard() {
  if (!install_files(main_window)) return full_clean_up();
  run_post_install_actions();
  install_done = 1;
  if (pending_replacements != nullptr && pending_replacements[0] != '\0') {
    if (run_settings.silent_install) {
      restart_pending = restart_now = true;
    } else if (!ask_restart_request(main_window)) {
      install_done = 0;  // the user left: the install is not complete
      return full_clean_up();
    }
  }
  run_settings.run_finish_program = 0;
  if (!finish_installation(GetModuleHandleA(nullptr))) return end_at_once();
  if (!restart_pending && run_settings.offer_restart &&
      show_message(message_restart_request, main_window) == answer_ok) {
    restart_pending = true;
  }
  if (restart_pending && restart_now) {
    restart_windows();
    return end_at_once();
  }
  return full_clean_up();
}

}  // namespace

int normal_run() {
  open_page_resources();
  main_window = GetDesktopWindow();
  char setup_data_file[path_capacity];
  if (!load_package_setup_data(setup_data_file)) return 0;

  // A 64-bit package on 32-bit Windows stops here (the unpacked file stays).
  if (!is_wow64 && run_settings.is_64bit_package != 0) {
    show_message(message_needs_64bit_windows, main_window);
    return 0;
  }
  DeleteFileA(setup_data_file);
  if (!run_settings.silent_install) report_run_log_failure();
  apply_look_settings();
  choose_run_folders();
  log_run_settings();

  // A previous installation, a running copy of the product, the package's
  // stop conditions.
  const char* search = run_strings.previous_install_search;
  if (run_settings.component_menu_mode == 0 && search != nullptr && search[0] != '\0' &&
      !run_previous_install_phase())
    return 0;
  take_previous_folder();

  // The payload's pieces become one cabinet in the working folder.
  const uint32_t join_error = join_payload_step();
  if (join_error != 0) {
    show_message(message_internal_error, main_window, join_error);
    return partial_clean_up();
  }

  if (run_settings.page_count == 0) return install_without_wizard();
  return full_clean_up();
}
