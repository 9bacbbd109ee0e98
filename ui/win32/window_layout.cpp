#include "ui/win32/window_layout.h"

#include <cstring>

#include "base/win32/run_state.h"
#include "ui/window_geometry.h"

namespace {

// 0 until screen_dpi first asks the screen.
int32_t display_dpi = 0;

}  // namespace

int32_t screen_dpi() {
  // 0 means not read yet. A missing screen DC or a reading of 0 or less falls back to
  // standard_dpi, so later calls skip the query.
  if (display_dpi == 0) {
    HDC screen = GetDC(nullptr);
    display_dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : standard_dpi;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    if (display_dpi <= 0) display_dpi = standard_dpi;
  }
  return display_dpi;
}

int32_t dpi_scaled(int32_t value) { return scale_for_dpi(value, screen_dpi()); }

int32_t dpi_unscaled(int32_t value) { return unscale_for_dpi(value, screen_dpi()); }

void place_window(HWND window) {
  RECT rect;
  if (!GetWindowRect(window, &rect)) return;
  int32_t width = rect.right - rect.left;
  int32_t height = rect.bottom - rect.top;
  PixelPoint at;
  if (run_settings.place_windows_bottom_right != 0) {
    RECT desktop;
    GetClientRect(GetDesktopWindow(), &desktop);
    // The margins grow with the display: at 144 DPI they are 15 and 45 pixels.
    at = place_bottom_right(desktop.right - desktop.left, desktop.bottom - desktop.top, width, height, dpi_scaled(10),
                            dpi_scaled(30));
  } else {
    at = place_centred(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
  }
  MoveWindow(window, at.x, at.y, width, height, FALSE);
}

HFONT create_custom_font(const SettingsRecord* settings) {
  if (settings == nullptr || settings->use_custom_font == 0) return nullptr;
  static_assert(sizeof(LOGFONTA) == sizeof(LogFontA), "the record holds a LOGFONTA");
  LOGFONTA font;
  std::memcpy(&font, &settings->custom_font, sizeof(font));
  // The name comes from the settings record and may fill the whole array, so the terminator is
  // forced.
  font.lfFaceName[LF_FACESIZE - 1] = '\0';
  // The sign survives scaling, and it matters to GDI: -12 becomes -18 at 144 DPI and still means
  // character height, not cell height. 0 stays 0, the default size.
  font.lfHeight = dpi_scaled(font.lfHeight);
  font.lfWidth = dpi_scaled(font.lfWidth);
  return CreateFontIndirectA(&font);
}

FontCell measure_font(HWND window, HFONT font) {
  FontCell cell{0, 0};
  HDC dc = GetDC(window);
  if (dc == nullptr) return cell;
  // The previous font is selected back before the DC is released. If the metrics cannot be read,
  // the cell stays 0 by 0, which the scaling functions treat as no change.
  HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA metrics;
  if (GetTextMetricsA(dc, &metrics)) {
    cell.width = metrics.tmAveCharWidth;
    cell.height = metrics.tmHeight + metrics.tmExternalLeading;
  }
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return cell;
}

namespace {

PixelRect pixel_rect(const RECT& r) { return PixelRect{r.left, r.top, r.right, r.bottom}; }

// A window's rectangle in its parent's client coordinates (screen
// coordinates for a top-level window).
RECT rect_in_parent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // The RECT is mapped as two points, its top-left and bottom-right corners.
  if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool is_combo_box(HWND window) {
  char name[16];
  return GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpiA(name, "ComboBox") == 0;
}

}  // namespace

void rescale_window_and_children(HWND window, FontCell from, FontCell to, HFONT font) {
  RECT client;
  GetClientRect(window, &client);
  // Uses the window's size before the move. The children can follow afterwards, since their
  // rectangles are relative to the parent's client area.
  PixelRect placed = rescale_window(pixel_rect(rect_in_parent(window)), client.right, client.bottom, from, to);
  SetWindowPos(window, nullptr, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (font != nullptr) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (font != nullptr) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RECT rect = rect_in_parent(child);
    if (is_combo_box(child)) {
      // A combo box's height is that of its dropped-down list.
      RECT dropped;
      if (SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped))) {
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&dropped), 2);
        // Only the bottom edge is taken from the list. With a closed height of 21 and a list
        // reaching 100 further down, the box is scaled as 121 tall; scaling 21 would leave the
        // list no room.
        rect.bottom = dropped.bottom;
      }
    }
    PixelRect scaled = rescale_child(pixel_rect(rect), from, to);
    MoveWindow(child, scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top, TRUE);
  }
}

void apply_custom_font(HWND window, HFONT font) {
  if (window == nullptr || font == nullptr) return;
  // Both cells must be measured before the font is handed out; afterwards WM_GETFONT would return
  // the new font and the ratio would be 1. A null answer means the system font, as measure_font
  // assumes. The windows do not take ownership of the font, so it must outlive their use of it.
  FontCell from = measure_font(window, reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
  FontCell to = measure_font(window, font);
  rescale_window_and_children(window, from, to, font);
}
