// The wizard's frame. For now only the sheet's first placement.
#include "ui/win32/wizard_frame.h"

#include <prsht.h>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "ui/win32/window_layout.h"

int CALLBACK wizard_sheet_callback(HWND sheet, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED && run_settings.wizard_style == wizard_aero) sheet_window = sheet;
  return 0;
}

void lay_out_wizard(HWND sheet) {
  place_window(sheet);
  wizard_layout_done = 1;
}

void prepare_aero_page_font(HWND, int) {}
