// The wizard's frame: what the property sheet does not draw itself (the
// header picture, the branding text, Help) and the page placement with a
// custom font. The wizard's sheets (wizard/win32/) hand the sheet to it.
#pragma once

#include <windows.h>

// Private messages of the wizard. start_message goes to the Setup Progress
// page, which then installs; relayout_message to the sheet (wParam 0) or,
// in the Aero style, to the sheet or the background window with the page
// in wParam, to put the current page back into the page area.
constexpr UINT start_message = 0x8000;
constexpr UINT relayout_message = 0x800C;

// The property-sheet callback of every sheet variant: installs the frame
// procedure once the sheet is initialised.
int CALLBACK wizard_sheet_callback(HWND sheet, UINT message, LPARAM lparam);

// The first layout of a classic or Wizard97 sheet, on the first activation
// of a page: places the sheet, applies the custom font to the sheet and its
// pages, and sets wizard_layout_done.
void lay_out_wizard(HWND sheet);

// An Aero page being created while a custom font is in use.
void prepare_aero_page_font(HWND page, int page_index);
