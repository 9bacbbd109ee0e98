// The arithmetic of window placement and of rescaling a window to another
// font, kept apart from the Win32 calls so that it is checked natively.
// Portable: no Windows header.
#pragma once

#include <cstdint>

struct PixelPoint {
  int32_t x;
  int32_t y;
};

struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The display's pixels per logical inch at 100% scaling.
constexpr int32_t standard_dpi = 96;

// A length in pixels at 96 DPI given for a display of `dpi`: value * dpi /
// 96, rounded to the nearest pixel (halves away from zero). 96, and any DPI
// outside 48-960 (unknown or absurd), leave the value as it is.
int32_t scale_for_dpi(int32_t value, int32_t dpi);
// The other way: a length on the display of `dpi` in 96-DPI pixels.
int32_t unscale_for_dpi(int32_t value, int32_t dpi);

// Top-left corner of a window of the given size put at the bottom-right
// corner of the desktop's client area: `right` pixels from the right,
// `bottom` from the bottom (room for a taskbar; 10 and 30 at 96 DPI).
PixelPoint place_bottom_right(int32_t desktop_width, int32_t desktop_height,
                              int32_t window_width, int32_t window_height,
                              int32_t right = 10, int32_t bottom = 30);

// Top-left corner of a window centred on the screen; x is moved to a
// multiple of 8 (after adding 4, so the nearest one).
PixelPoint place_centred(int32_t screen_width, int32_t screen_height,
                         int32_t window_width, int32_t window_height);

// Character size of a font: average width, height plus external leading.
struct FontCell {
  int32_t width;
  int32_t height;
};

// Scales horizontal values by to.width / from.width and vertical ones by
// to.height / from.height (integer arithmetic, multiply first). A zero size
// in `from` leaves values unchanged.
int32_t scale_x(int32_t value, FontCell from, FontCell to);
int32_t scale_y(int32_t value, FontCell from, FontCell to);

// The window rectangle after rescaling: its client area scales by the font
// ratios, the frame keeps its size, and the centre stays where it was.
PixelRect rescale_window(PixelRect window, int32_t client_width, int32_t client_height,
                         FontCell from, FontCell to);

// A child's rectangle in its parent's client coordinates, scaled edge by edge.
PixelRect rescale_child(PixelRect child, FontCell from, FontCell to);
