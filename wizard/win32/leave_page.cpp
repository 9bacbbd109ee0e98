// What each page checks and stores when it is left by Next or Finish.
#include <windows.h>
#include <prsht.h>

#include "base/message_table.h"
#include "base/setting_values.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "install/win32/install_recorder.h"
#include "base/win32/user_answers.h"
#include "resources/resource_ids.h"
#include "ui/win32/show_message.h"
#include "wizard/win32/wizard.h"

namespace {

// Stores what the user entered on a page in install_folder, backup_folder_path and run_settings,
// and answers whether the sheet may move on. leave_page picks the work by page type. A missing or
// overlong drive choice ends the setup through fail_setup, which sets wizard_setup_failed before
// asking for the cancel.
constexpr int stay = 1;
constexpr int go_on = 0;

bool yes_selected(HWND page) { return IsDlgButtonChecked(page, IDC_PAGE_YES) == BST_CHECKED; }

// Takes off one backslash at most: "C:\App\" becomes "C:\App", and an empty path stays empty.
void remove_trailing_backslash(char* path) {
  const int length = lstrlenA(path);
  if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
}

// The setup cannot go on from this page: the sheet cancels without asking.
int fail_setup(HWND page) {
  note_wizard_setup_failed();
  press_sheet_button(GetParent(page), PSBTN_CANCEL);
  return stay;
}

int leave_folder_page(HWND page) {
  if (run_settings.choose_drive_only != 0) {
    HWND drives = GetDlgItem(page, IDC_DRIVE_CHOICE);
    const LRESULT selected = SendMessageA(drives, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR || SendMessageA(drives, CB_GETLBTEXTLEN, selected, 0) >= static_cast<LRESULT>(path_capacity))
      return fail_setup(page);
    SendMessageA(drives, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(install_folder));
  } else {
    GetDlgItemTextA(page, IDC_PAGE_FOLDER, install_folder, path_capacity);
  }
  if (run_settings.component_menu_mode == 0) {
    // Recorded: a cancel before any file takes the folder away again.
    make_recorded_folder(install_folder, 0);
    remove_trailing_backslash(install_folder);
  }
  return go_on;
}

// Each leave gives the page's answer anew: after Back, the later answer
// counts.
void leave_backup_page(HWND page) {
  if (run_settings.backup_replaced_files == 0) return;
  const bool yes = yes_selected(page);
  if (yes) GetDlgItemTextA(page, IDC_PAGE_FOLDER, backup_folder_path, path_capacity);
  user_answers.backup_accepted = yes;
  user_answers.backup_declined = !yes;
}

}  // namespace

int leave_page(HWND page, int page_type) {
  switch (page_type) {
    case page_setup_folder: return leave_folder_page(page);
    case page_backup: leave_backup_page(page); return go_on;
    case page_desktop_icon:
      if (run_settings.desktop_shortcut_count != 0) user_answers.desktop_icon_declined = !yes_selected(page);
      return go_on;
    case page_progress: return install_running ? stay : go_on;
    case page_web_link_question:
      if (run_settings.finish_document[0] != '\0') user_answers.web_page_accepted = yes_selected(page);
      return go_on;
    case page_complete:
      // The launch box is there only when the package starts a finish program.
      if (run_settings.run_finish_program != 0)
        user_answers.finish_program_declined = IsDlgButtonChecked(page, IDC_PAGE_LAUNCH) != BST_CHECKED;
      return go_on;
    case page_choose_setup:
      return run_settings.component_menu_mode != 0 ? go_on : leave_choose_setup_page(page);
    default: return go_on;
  }
}
