// The Choose Setup page: the component list, its descriptions and the
// programs of the chosen components.
#include <windows.h>
#include <commctrl.h>

#include "base/message_table.h"
#include "base/win32/run_state.h"
#include "resources/resource_ids.h"
#include "ui/win32/show_message.h"
#include "wizard/win32/wizard.h"

int leave_choose_setup_page(HWND page) {
  HWND list = GetDlgItem(page, IDC_PAGE_LIST);
  const bool all = run_settings.show_install_all != 0 && IsDlgButtonChecked(page, IDC_PAGE_INSTALL_ALL) == BST_CHECKED;
  if (!all && SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
    show_message(message_no_program_selected, GetParent(page));
    return 1;
  }
  return 0;
}
