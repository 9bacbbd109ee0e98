// The normal run: the setup data, the run's folders, the previous
// installation, the payload join, the page texts, the background window
// and the wizard, the installation and the finish step.
#include <windows.h>
#include <prsht.h>

#include "actions/win32/post_install.h"
#include "base/setting_values.h"
#include "base/win32/run_log.h"
#include "base/win32/path_helpers.h"
#include "base/windows_versions.h"
#include "base/win32/run_outcome.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "base/win32/user_answers.h"
#include "base/win32/system_library.h"
#include "driver/win32/previous_install_phase.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "finish/win32/finish_step.h"
#include "finish/win32/program_launch.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "uninstall/win32/install_rollback.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"
#include "ui/win32/wizard_look.h"
#include "wizard/win32/wizard.h"

namespace {

// Common controls 4.72 and older cannot show the Wizard97 and Aero styles.
constexpr uint32_t last_classic_only_version = 0x00040048;

// "RICHED32.DLL", for the wizard's page texts; freed by the clean-up.
HMODULE rich_edit_library = nullptr;

// What the wizard's pages draw with: the rich-edit library for the page
// texts, by full path, and the frame's bold font for its branding text.
void open_page_resources() {
  rich_edit_library = load_system_library("RICHED32.DLL");
  bold_font = CreateFontA(dpi_scaled(15), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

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
    wizard_look = wizard_classic;
}

void choose_run_folders() {
  make_run_temp_folder();
  exe_folder_of(exe_folder);
  choose_working_folder(run_temp_folder);
  choose_install_folder();
}

bool files_wait() { return pending_replacements != nullptr && pending_replacements[0] != '\0'; }

// The run ends at once after a restart was started: only the run's
// folder goes.
int end_at_once() {
  note_restart_started();
  drop_kept_aside_files();
  if (run_temp_folder[0] != '\0') delete_folder_tree(run_temp_folder);
  return static_cast<int>(exit_code_of_run());
}

// The run stops before it began: nothing to clean up.
int stop_run() {
  note_run_stopped();
  return static_cast<int>(exit_code_of_run());
}

int restart_and_end() {
  restart_windows();
  return end_at_once();
}

// After the install, with the wizard or without: the finish step (when the
// files are installed), then the restart accepted with "restart now", else
// the full clean-up. Returns the exit code. The finish step starts a
// required restart itself once it has arranged the continuation run; one it
// could not arrange is never started (the finish step said so). The
// package's offered restart was asked at the wizard's Finish, or is asked
// here without the wizard; an accepted "later" leaves the restart required
// either way.
int end_after_install(bool with_wizard, bool installed) {
  if (installed && !finish_installation(app_instance)) return end_at_once();
  if (!installed || run_outcome().restart_pending) return full_clean_up();
  if (!with_wizard && run_settings.offer_restart != 0) ask_restart_offer(main_window);
  const int32_t offer = run_settings.offer_restart != 0 ? user_answers.restart_offer : 0;
  if (offer != restart_offer_later && offer != restart_offer_now) return full_clean_up();
  note_restart_accepted(offer == restart_offer_now);
  return offer == restart_offer_now ? restart_and_end() : full_clean_up();
}

// Files wait for a restart: it is accepted without a question when no one
// is asked (started now unless the administrator's /NORESTART leaves it to
// later), else message 15 asks. false when the user left at the question.
bool decide_required_restart(HWND owner) {
  if (!asks_no_questions()) return ask_restart_request(owner) != 0;
  const bool now = !run_requests().restart_not_allowed;
  if (!now) log_line("restart: not started (/NORESTART)");
  note_restart_accepted(now);
  return true;
}

// A package without pages (or whose sheet could not be made) installs its
// files at once, changes the system, asks about a restart when files wait
// for one and finishes. The background window owns every message.
// Returns the exit code.
// A quiet run's pages from `quiet_pages_after` on (those after its Setup
// Progress page) take their defaults once the files are installed.
int install_without_wizard(int quiet_pages_after = page_capacity) {
  sheet_window = main_window;
  if (install_files(main_window)) {
    run_post_install_actions();
    note_install_done();
    if (quiet_run()) take_quiet_pages(quiet_pages_after);
    if (files_wait() && !decide_required_restart(sheet_window)) return full_clean_up();
  } else if (!run_outcome().install_done) {
    return full_clean_up();
  }
  skip_finish_program();
  return end_after_install(false, true);
}

// The message loop of a modeless sheet: every message of the thread is
// offered to the sheet first; the wizard has ended when the sheet has no
// current page, and then the sheet and the background window go. The page
// is asked after each message too: the message that ended the wizard may
// be the last one for a while.
bool wizard_has_ended() {
  if (PropSheet_GetCurrentPageHwnd(sheet_window) != nullptr) return false;
  EnableWindow(main_window, TRUE);
  DestroyWindow(sheet_window);
  DestroyWindow(main_window);
  return true;
}

void run_modeless_wizard() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (wizard_has_ended()) return;
    if (!PropSheet_IsDialogMessage(sheet_window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (wizard_has_ended()) return;
  }
}

// A quiet run shows no page: each takes its default up to the Setup
// Progress page, the install follows as without pages, then the pages
// after it. A component menu installs nothing.
int run_quiet_steps() {
  sheet_window = main_window;
  const int after = take_quiet_pages(0);
  if (run_settings.component_menu_mode != 0) {
    take_quiet_pages(after);
    return full_clean_up();
  }
  return install_without_wizard(after);
}

// The wizard of wizard_look, then what follows it: nothing after a cancel
// or in the component menu, else the install (when the pages did not run
// it), the finish step and the restart.
int run_wizard_steps() {
  sheet_window = nullptr;
  if (quiet_run()) return run_quiet_steps();
  if (run_settings.page_count == 0) return install_without_wizard();
  if (wizard_look == wizard_aero) {
    if (os_index >= windows_vista) {
      probe_button_captions();
    } else {
      wizard_look = wizard_97;
    }
  }
  run_wizard(main_window);
  if (sheet_window == nullptr) return install_without_wizard();
  if (wizard_look < wizard_aero) run_modeless_wizard();
  if (run_settings.component_menu_mode != 0 || !run_outcome().install_done) {
    note_wizard_left_after_install(post_install_done != 0, files_wait(), cancel_requested != 0);
    return full_clean_up();
  }
  sheet_window = nullptr;
  // Without a Setup Progress page the files are installed now, after
  // Finish: a failure or a cancel ends the run as such, and files in use
  // get the restart question the page would have led to.
  int installed = 1;
  if (!install_entered) {
    HWND owner = IsWindow(main_window) ? main_window : GetDesktopWindow();
    installed = install_files(owner);
    if (!installed) note_install_failed();
    else if (files_wait() && !decide_required_restart(owner)) return full_clean_up();
  }
  return end_after_install(true, installed != 0);
}

}  // namespace

void close_rich_edit_library() {
  if (rich_edit_library != nullptr) FreeLibrary(rich_edit_library);
  rich_edit_library = nullptr;
}

int normal_run() {
  open_page_resources();
  main_window = GetDesktopWindow();
  char setup_data_file[path_capacity];
  if (!load_package_setup_data(setup_data_file)) return stop_run();

  // A 64-bit package on 32-bit Windows stops here (the unpacked file stays).
  if (!is_wow64 && run_settings.is_64bit_package != 0) {
    show_message(message_needs_64bit_windows, main_window);
    return stop_run();
  }
  DeleteFileA(setup_data_file);
  if (!asks_no_questions()) report_run_log_failure();
  apply_look_settings();
  choose_run_folders();
  log_run_settings();

  // A previous installation, a running copy of the product, the package's
  // stop conditions.
  const char* search = run_strings.previous_install_search;
  if (run_settings.component_menu_mode == 0 && search != nullptr && search[0] != '\0' &&
      !run_previous_install_phase())
    return stop_run();
  take_previous_folder();

  // The payload's pieces become one cabinet in the working folder.
  const uint32_t join_error = join_payload_step();
  if (join_error != 0) {
    show_message(message_internal_error, main_window, join_error);
    return partial_clean_up();
  }

  if (run_settings.component_menu_mode == 0) run_embedded_programs(1);
  const uint32_t page_texts_error = page_texts_step();
  if (page_texts_error != 0) {
    show_message(message_internal_error, main_window, page_texts_error);
    return partial_clean_up();
  }
  const uint32_t window_error = create_background_window();
  if (window_error != 0) {
    show_message(message_internal_error, GetDesktopWindow(), window_error);
    return full_clean_up();
  }
  return run_wizard_steps();
}
