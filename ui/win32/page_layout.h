// Where the wizard's pages go when a custom font has changed the sheet's
// sizes, and the wizard's private messages. The frame (wizard/win32/) does
// this for the classic and Wizard97 sheets; the Aero sheet's first layout
// is done by the background window, which receives relayout_message too.
#pragma once

#include <windows.h>

#include <cstdint>

// Private messages of the wizard. start_message goes to the Setup Progress
// page, which then installs; relayout_message to the sheet (wParam 0) or,
// in the Aero style, to the sheet or the background window with the page
// in wParam, to put the page into the page area.
constexpr UINT start_message = 0x8000;
constexpr UINT relayout_message = 0x800C;

// The sheet's own controls.
constexpr int sheet_back_button = 12323;
constexpr int sheet_next_button = 12324;
constexpr int sheet_finish_button = 12325;
constexpr int sheet_help_button = 9;
constexpr int sheet_bottom_divider = 12326;
constexpr int sheet_top_divider = 12327;  // the line under the Wizard97 header

// The system's captions of the sheet's Next and Cancel buttons ("" until
// saved), read from `sheet` by the wizard's first button setting (or by the
// caption probe before the Aero sheet) and put back on every page; the Aero
// layout finds the Cancel button by its caption.
struct SheetCaptions {
  char next[100];
  char cancel[100];
};
void save_sheet_captions(HWND sheet);
const SheetCaptions& saved_sheet_captions();

// The rectangle of the sheet's control `id` in the sheet's client
// coordinates; 0 when the sheet has no such control.
int sheet_control_rect(HWND sheet, int id, RECT* rect);

// Computes the page area from the sheet's dividers and `page`'s place
// (the sheet's tab control is hidden first). In Wizard97 style 1 also the
// header-less area; a `headerless` page there (one the sheet shows without
// its header) leaves the page area for the first page with a header.
void compute_page_area(HWND sheet, HWND page, bool headerless);

// Moves the sheet's current page into its area (computing the area first
// while it is not known) and has the sheet repainted.
void relayout_current_page(HWND sheet, HWND page, bool headerless);

// The Aero sheet with a custom font. On the first page's creation the two
// fonts are measured; later pages get the font and are re-placed through
// relayout_message to the sheet.
void measure_aero_fonts(HWND page);
void give_aero_page_font(HWND page);
// The first layout of the Aero sheet, for the background window's
// relayout_message: places the sheet, gives it and all its windows the
// font, rescales it, computes the page area above the Cancel button, moves
// `page` there and takes the sizing border off the sheet.
void layout_aero_sheet(HWND page);
// A later Aero page: rescaled and moved into the page area.
void relayout_aero_page(HWND sheet, HWND page);
