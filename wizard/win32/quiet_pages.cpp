// A quiet run's pages: none is shown; each takes the default it offers when
// it opens (wizard/quiet_pages.h), and the log tells which.
#include <windows.h>

#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/user_answers.h"
#include "ui/win32/show_message.h"
#include "ui/win32/wizard_look.h"
#include "wizard/page_rules.h"
#include "wizard/quiet_pages.h"
#include "wizard/win32/wizard.h"

namespace {

constexpr uint32_t internal_error_component_programs = 201;

void take_folder_page() {
  if (run_settings.component_menu_mode != 0) return;
  make_folder_path(install_folder);
  const int length = lstrlenA(install_folder);
  if (length > 0 && install_folder[length - 1] == '\\') install_folder[length - 1] = '\0';
}

void apply(QuietPageTake take) {
  switch (take) {
    case take_folder: take_folder_page(); break;
    case take_backup_yes:
      if (backup_folder_path[0] == '\0') resolve_backup_folder(run_settings.backup_folder);
      user_answers.backup_accepted = true;
      break;
    case take_backup_no: user_answers.backup_declined = true; break;
    case take_desktop_icon_no: user_answers.desktop_icon_declined = true; break;
    case take_all_components:
      // As the page's leave tells it; in a quiet run the message is only logged.
      if (!run_all_component_programs()) show_message(message_internal_error, main_window, internal_error_component_programs);
      break;
    default: break;
  }
}

}  // namespace

int take_quiet_pages(int from) {
  const int count = run_settings.page_count < page_capacity ? run_settings.page_count : page_capacity;
  for (int index = from; index < count; ++index) {
    const int32_t type = run_settings.page_type[index];
    // A page of a type the wizard does not know is no page of the sheet.
    if (page_template_id(type, wizard_look, run_settings.show_drive_space_list != 0) == 0) continue;
    const QuietPageTake take = quiet_page_take(type, run_settings);
    apply(take);
    if (take == take_folder)
      log_line("page %d (type %d): %s %s", index, type, quiet_page_take_text(take), install_folder);
    else if (take == take_backup_yes)
      log_line("page %d (type %d): %s, %s", index, type, quiet_page_take_text(take), backup_folder_path);
    else
      log_line("page %d (type %d): %s", index, type, quiet_page_take_text(take));
    if (take == take_install) return index + 1;
  }
  return count;
}
