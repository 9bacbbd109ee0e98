// The clean-up at the end of a run, in its fixed order. The component
// selection and the wizard's image lists are freed by the wizard with the
// pages that made them; their places in the order are marked.
#include <windows.h>

#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "driver/exit_code.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "install/win32/install.h"
#include "install/win32/install_recorder.h"
#include "ui/win32/imaging.h"
#include "ui/win32/page_texts.h"
#include "uninstall/win32/install_rollback.h"

namespace {

void release_fonts_and_libraries() {
  close_rich_edit_library();
  if (custom_font_handle != nullptr) DeleteObject(custom_font_handle);
  custom_font_handle = nullptr;
  if (bold_font != nullptr) DeleteObject(bold_font);
  bold_font = nullptr;
}

// A run that ended cancelled or failed once it had changed the system
// (the install folder made, the install loop begun) is undone; any other
// keeps what it installed and drops the files it kept aside. A run that
// asks questions then says so when there was something to undo (the
// Setup Progress page says so itself when the rollback ran there).
void settle_install(uint32_t code) {
  uint32_t changes = 0;
  run_record_entries(&changes);
  if (!install_entered && changes == 0) return;
  if ((code == exit_code_cancelled || code == exit_code_failed) && !run_settings.keep_files_on_cancel) {
    const int not_undone = roll_back_install();
    if (!asks_no_questions() && not_undone >= 0)
      show_rollback_message(main_window, not_undone);
  } else {
    drop_kept_aside_files();
  }
}

// From the setup data on: the common part of both clean-ups.
void clean_up_from_setup_data(uint32_t code) {
  settle_install(code);
  log_step("clean-up", "start");
  release_setup_data();
  release_fonts_and_libraries();
  // (The component selection: freed by the Choose Setup page.)
  free_install_lists();
  // (The wizard's image lists: destroyed with their pages.)
  if (run_temp_folder[0] != '\0') shell_delete_folder(run_temp_folder, 0, nullptr);
  free_image_buffers();
  destroy_app_icon();
  log_step("clean-up", "done");
}

}  // namespace

int full_clean_up() {
  const uint32_t code = exit_code_of_run();
  free_page_texts();
  clean_up_from_setup_data(code);
  return static_cast<int>(code);
}

int partial_clean_up() {
  const uint32_t code = exit_code_of_run();
  clean_up_from_setup_data(code);
  return static_cast<int>(code);
}
