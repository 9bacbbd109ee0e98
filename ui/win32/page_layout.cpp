#include "ui/win32/page_layout.h"

#include <prsht.h>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "ui/win32/wizard_look.h"
#include "ui/window_geometry.h"
#include "ui/win32/window_layout.h"

namespace {

// With a custom font: where the pages go, in the sheet's client coordinates
// (right 0: not computed yet), and in Wizard97 style 1 where the
// header-less pages go. Computed by the first layout and the relayout.
RECT wizard_page_area = {};
RECT wizard_headerless_area = {};
// The Aero sheet: character cells (cx average width, cy height with
// external leading) of the page font and of the custom font, measured on
// the first page.
SIZE aero_page_font_cell = {};
SIZE aero_custom_font_cell = {};
SheetCaptions sheet_captions = {};

// A window's rectangle in the client coordinates of `parent`.
RECT rect_in(HWND parent, HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void move_into(HWND sheet, HWND page, const RECT& area) {
  // The area is in the sheet's client coordinates; an Aero page may sit in
  // a window inside the sheet.
  RECT r = area;
  HWND parent = GetParent(page);
  if (parent != nullptr && parent != sheet) MapWindowPoints(sheet, parent, reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(page, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

FontCell cell_of(const SIZE& size) { return FontCell{size.cx, size.cy}; }

BOOL CALLBACK give_font(HWND window, LPARAM font) {
  SendMessageA(window, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}

// The sheet's Cancel button: the window among its children and
// grandchildren whose text is the saved Cancel caption ("Cancel" when the
// caption probe found none).
struct CancelSearch {
  const char* caption;
  HWND found;
};

BOOL CALLBACK find_cancel(HWND window, LPARAM l) {
  auto* search = reinterpret_cast<CancelSearch*>(l);
  char text[100];
  if (GetWindowTextA(window, text, sizeof text) > 0 && lstrcmpA(text, search->caption) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void save_sheet_captions(HWND sheet) {
  GetDlgItemTextA(sheet, sheet_next_button, sheet_captions.next, sizeof sheet_captions.next);
  GetDlgItemTextA(sheet, IDCANCEL, sheet_captions.cancel, sizeof sheet_captions.cancel);
}

const SheetCaptions& saved_sheet_captions() { return sheet_captions; }

int sheet_control_rect(HWND sheet, int id, RECT* rect) {
  HWND control = GetDlgItem(sheet, id);
  if (control == nullptr) return 0;
  *rect = rect_in(sheet, control);
  return 1;
}

void compute_page_area(HWND sheet, HWND page, bool headerless) {
  HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
  if (tabs != nullptr) ShowWindow(tabs, SW_HIDE);
  RECT bottom_line = {}, top_line = {};
  sheet_control_rect(sheet, sheet_bottom_divider, &bottom_line);
  const RECT placed = rect_in(sheet, page);

  if (wizard_look == wizard_97_plain_ends) {
    // The sheet's client area above the bottom line; a header-less page
    // keeps the margins the sheet gave it (none where the system puts it
    // at the corner).
    RECT client;
    GetClientRect(sheet, &client);
    if (headerless) {
      wizard_headerless_area = RECT{placed.left, placed.top, client.right - placed.left, bottom_line.top};
      return;
    }
    if (wizard_headerless_area.right == 0) wizard_headerless_area = RECT{0, 0, client.right, bottom_line.top};
  }
  if (wizard_look == wizard_classic) {
    wizard_page_area = RECT{placed.left, placed.top, bottom_line.right, bottom_line.top};
    return;
  }
  sheet_control_rect(sheet, sheet_top_divider, &top_line);
  // The page keeps its left margin on the right side too.
  wizard_page_area = RECT{placed.left, top_line.bottom, top_line.right - placed.left, bottom_line.top};
}

void relayout_current_page(HWND sheet, HWND page, bool headerless) {
  if (wizard_look == wizard_97_plain_ends && headerless) {
    if (wizard_headerless_area.right == 0) compute_page_area(sheet, page, headerless);
    move_into(sheet, page, wizard_headerless_area);
  } else {
    if (wizard_page_area.right == 0) compute_page_area(sheet, page, headerless);
    move_into(sheet, page, wizard_page_area);
  }
  InvalidateRect(sheet, nullptr, TRUE);
}

void measure_aero_fonts(HWND page) {
  const FontCell page_font = measure_font(page, reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0)));
  const FontCell custom = measure_font(page, custom_font_handle);
  aero_page_font_cell = SIZE{page_font.width, page_font.height};
  aero_custom_font_cell = SIZE{custom.width, custom.height};
}

void give_aero_page_font(HWND page) {
  give_font(page, reinterpret_cast<LPARAM>(custom_font_handle));
  EnumChildWindows(page, give_font, reinterpret_cast<LPARAM>(custom_font_handle));
  PostMessageA(sheet_window, relayout_message, reinterpret_cast<WPARAM>(page), 0);
}

void layout_aero_sheet(HWND page) {
  HWND sheet = sheet_window;
  if (sheet == nullptr || page == nullptr || custom_font_handle == nullptr) return;
  place_window(sheet);
  give_font(sheet, reinterpret_cast<LPARAM>(custom_font_handle));
  EnumChildWindows(sheet, give_font, reinterpret_cast<LPARAM>(custom_font_handle));
  rescale_window_and_children(sheet, cell_of(aero_page_font_cell), cell_of(aero_custom_font_cell), nullptr);

  RECT area;
  GetClientRect(sheet, &area);
  CancelSearch search{sheet_captions.cancel[0] != '\0' ? sheet_captions.cancel : "Cancel", nullptr};
  EnumChildWindows(sheet, find_cancel, reinterpret_cast<LPARAM>(&search));
  if (search.found != nullptr) area.bottom = rect_in(sheet, search.found).top - 2;
  wizard_page_area = area;
  move_into(sheet, page, area);

  // No sizing border any more; the client area keeps its size.
  const LONG style = GetWindowLongA(sheet, GWL_STYLE) & ~WS_THICKFRAME;
  SetWindowLongA(sheet, GWL_STYLE, style);
  RECT client;
  GetClientRect(sheet, &client);
  AdjustWindowRectEx(&client, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(GetWindowLongA(sheet, GWL_EXSTYLE)));
  SetWindowPos(sheet, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void relayout_aero_page(HWND sheet, HWND page) {
  rescale_window_and_children(page, cell_of(aero_page_font_cell), cell_of(aero_custom_font_cell), nullptr);
  move_into(sheet, page, wizard_page_area);
  InvalidateRect(sheet, nullptr, TRUE);
}
