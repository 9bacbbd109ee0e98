#include "ui/win32/background_window.h"

#include "base/message_table.h"
#include "base/setting_values.h"
#include "base/win32/run_outcome.h"
#include "base/win32/run_state.h"
#include "ui/background_layout.h"
#include "ui/win32/imaging.h"
#include "ui/win32/page_layout.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// One text line of the background: its font from the description text,
// the shadow one (96-DPI) pixel right and down, then the line itself. The settings'
// texts are copied out first: the record does not promise their NULs.
void draw_text_line(HDC dc, const RECT& client, const char (&line)[260], const char (&font_line)[96], int32_t place,
                    int32_t shadow) {
  char text[sizeof line];
  char font_text[sizeof font_line];
  lstrcpynA(text, line, sizeof text);
  lstrcpynA(font_text, font_line, sizeof font_text);
  if (text[0] == '\0' || place < 0 || place >= placement_code_count) return;
  FontDescription description;
  read_font_description(font_text, &description);
  LOGFONTA font = {};
  // The description's sizes are 96-DPI pixels.
  font.lfHeight = dpi_scaled(description.height);
  font.lfWidth = dpi_scaled(description.width);
  font.lfWeight = description.weight;
  font.lfItalic = description.italic;
  font.lfUnderline = description.underline;
  font.lfStrikeOut = description.strike_out;
  font.lfCharSet = description.char_set;
  font.lfPitchAndFamily = description.pitch_and_family;
  static_assert(sizeof(font.lfFaceName) == sizeof(description.face));
  for (size_t i = 0; i < sizeof(font.lfFaceName); ++i) font.lfFaceName[i] = description.face[i];
  HFONT handle = CreateFontIndirectA(&font);
  if (handle == nullptr) return;
  HGDIOBJ previous = SelectObject(dc, handle);
  SetBkMode(dc, TRANSPARENT);
  RECT rect = client;
  if (shadow != 0) {
    SetTextColor(dc, run_settings.background_shadow_color);
    OffsetRect(&rect, dpi_scaled(1), dpi_scaled(1));
    draw_placed_text(dc, &rect, text, place);
  }
  SetTextColor(dc, run_settings.background_text_color);
  draw_placed_text(dc, &client, text, place);
  SelectObject(dc, previous);
  DeleteObject(handle);
}

// The fill under everything else, by background_fill.
void fill_background(HDC dc, HWND window, const RECT& client, bool palette_display) {
  switch (run_settings.background_fill) {
    case fill_solid_colour: {
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(run_settings.background_color_index));
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      break;
    }
    case fill_gradient:
      draw_gradient(dc, window);
      break;
    case fill_picture:
      if (data_blocks[background_image_block].data != nullptr) draw_background_picture(dc, palette_display, &client);
      break;
    default:
      // Nothing drawn: what the class brush gives.
      FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)));
      break;
  }
}

// Everything is drawn into an off-screen bitmap of the client size, which
// is then copied to the window.
void paint_background(HWND window) {
  PAINTSTRUCT paint;
  HDC window_dc = BeginPaint(window, &paint);
  if (window_dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  HDC dc = CreateCompatibleDC(window_dc);
  HBITMAP offscreen = CreateCompatibleBitmap(window_dc, client.right, client.bottom);
  if (dc != nullptr && offscreen != nullptr) {
    HGDIOBJ previous = SelectObject(dc, offscreen);
    const bool palette_display = is_palette_display(window_dc);
    HPALETTE palette = palette_display ? realize_background_palette(window_dc) : nullptr;
    HPALETTE previous_palette = palette != nullptr ? SelectPalette(dc, palette, FALSE) : nullptr;
    fill_background(dc, window, client, palette_display);
    if (run_settings.overlay_image_size != 0 && data_blocks[background_image_block].data != nullptr)
      draw_overlay_picture(dc, palette_display, &client, window, offscreen);
    draw_text_line(dc, client, run_settings.background_text_1, run_settings.background_font_1,
                   run_settings.background_text_1_place, run_settings.background_text_1_shadow);
    draw_text_line(dc, client, run_settings.background_text_2, run_settings.background_font_2,
                   run_settings.background_text_2_place, run_settings.background_text_2_shadow);
    BitBlt(window_dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, previous);
    if (palette != nullptr) {
      SelectPalette(dc, previous_palette, FALSE);
      SelectPalette(window_dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
      DeleteObject(palette);
    }
  }
  if (offscreen != nullptr) DeleteObject(offscreen);
  if (dc != nullptr) DeleteDC(dc);
  EndPaint(window, &paint);
}

// Before the installation is over a close asks first; the window itself
// stays until the driver destroys it.
void request_close(HWND window) {
  if (!run_outcome().install_done && show_message(message_confirm_exit, window) != answer_yes) return;
  PostQuitMessage(0);
}

void show_next_frame(HWND window) {
  // The GIF lives in the background image block: no frame once it is released.
  if (!overlay_gif_animated() || data_blocks[background_image_block].data == nullptr) {
    KillTimer(window, animation_timer);
    return;
  }
  show_next_overlay_frame(animation_timer, window);
}

}  // namespace

void draw_placed_text(HDC dc, const RECT* rect, const char* text, int32_t place) {
  const PixelRect full = {rect->left, rect->top, rect->right, rect->bottom};
  const int32_t margin = dpi_scaled(placement_margin);
  const PixelRect start = placed_text_start(place, full, margin);
  RECT measured = {start.left, start.top, start.right, start.bottom};
  DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_NOPREFIX);
  TextAlignment alignment;
  const PixelRect at = placed_text_rect(place, full, {measured.left, measured.top, measured.right, measured.bottom},
                                        &alignment, margin);
  RECT drawn = {at.left, at.top, at.right, at.bottom};
  const UINT align = alignment == text_right ? DT_RIGHT : alignment == text_centred ? DT_CENTER : DT_LEFT;
  DrawTextA(dc, text, -1, &drawn, align | DT_NOPREFIX | DT_NOCLIP);
}

LRESULT CALLBACK background_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      paint_background(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_CLOSE:
      request_close(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_QUERYNEWPALETTE:
      // A palette display gave this window the foreground palette again.
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    case WM_PALETTECHANGED:
      if (reinterpret_cast<HWND>(w) != window) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case relayout_message:
      // The Aero sheet's first page asks for the sheet's first layout.
      if (w != 0) layout_aero_sheet(reinterpret_cast<HWND>(w));
      return 0;
    case WM_TIMER:
      if (w == animation_timer) {
        show_next_frame(window);
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, w, l);
}
