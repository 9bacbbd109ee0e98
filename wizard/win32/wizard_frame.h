// The wizard's frame: what the property sheet does not draw itself (the
// Wizard97 header picture or banner, the branding text on the bottom bar,
// transparent header controls), the Help button, and the page placement
// with a custom font. The frame procedure replaces the sheet's window
// procedure from the sheet's initialisation on.
#pragma once

#include <windows.h>

// The property-sheet callback of every sheet variant: once the sheet is
// initialised, installs the frame procedure (classic, Wizard97) or, with a
// custom font, the Aero relayout procedure.
int CALLBACK wizard_sheet_callback(HWND sheet, UINT message, LPARAM lparam);

// The first layout of a classic or Wizard97 sheet, on the first activation
// of a page: places the sheet and, with a custom font, gives it and every
// page the font and computes the page area.
void lay_out_wizard(HWND sheet);
// lay_out_wizard has run: the pages' buttons are set from then on.
bool wizard_laid_out();

// An Aero page being created while a custom font is in use: the first page
// measures the fonts, later ones take the font and are re-placed.
void prepare_aero_page_font(HWND page, int page_index);
