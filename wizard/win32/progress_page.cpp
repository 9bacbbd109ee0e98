// The Setup Progress page installs the files and runs the post-install
// actions, then moves on by itself; a failure or a cancel closes the sheet.
#include <windows.h>
#include <prsht.h>

#include "actions/win32/post_install.h"
#include "base/win32/run_state.h"
#include "install/win32/install.h"
#include "ui/win32/page_layout.h"
#include "uninstall/win32/install_rollback.h"
#include "wizard/win32/wizard.h"

void install_on_progress_page(HWND page) {
  HWND sheet = GetParent(page);
  cancel_requested = 0;
  const int installed = install_files(sheet);
  if (!installed) {
    if (!cancel_requested) note_wizard_setup_failed();
    // Undone while the page still shows it (the clean-up does it for a run
    // without the page); the message follows a cancel, and a failure that
    // left something to undo.
    if (!run_settings.keep_files_on_cancel) {
      const int not_undone = roll_back_install();
      if (cancel_requested || not_undone >= 0) show_rollback_message(sheet, not_undone);
    }
    press_sheet_button(sheet, PSBTN_CANCEL);
    return;
  }
  run_post_install_actions();
  note_wizard_install_ran(sheet);
  const int index = wizard_page_index(page);
  const bool last = wizard_page_position(index) == wizard_page_total() - 1;
  if (wizard_is_aero()) {
    SendMessageA(sheet, PSM_SETWIZBUTTONS, 0, last ? PSWIZB_FINISH : PSWIZB_NEXT);
    enable_sheet_buttons(sheet, last ? PSWIZB_FINISH : PSWIZB_NEXT);
  } else {
    enable_sheet_buttons(sheet, last ? PSWIZB_DISABLEDFINISH : 0);
  }
  press_sheet_button(sheet, last ? PSBTN_FINISH : PSBTN_NEXT);
  if (!wizard_is_aero()) PostMessageA(sheet, relayout_message, 0, 0);
}
