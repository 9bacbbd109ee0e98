/*
 * Pure integer arithmetic for placing and rescaling windows. DPI scaling rounds to the nearest
 * pixel, while font scaling cuts toward zero; both multiply in 64 bits before dividing. Sizes or
 * DPI values that cannot be used leave lengths unchanged instead of failing.
 */
#include "ui/window_geometry.h"

namespace {

bool known_dpi(int32_t dpi) { return dpi >= 48 && dpi <= 960 && dpi != standard_dpi; }

// Adds half the divisor to the magnitude, so both signs round alike: 5 from 96 to 144 DPI is 720 /
// 96 = 7.5 and gives 8, and -5 gives -8.
int32_t rounded_ratio(int32_t value, int32_t to, int32_t from) {
  const int64_t product = static_cast<int64_t>(value) * to;
  const int64_t half = from / 2;
  return static_cast<int32_t>(product >= 0 ? (product + half) / from : -((-product + half) / from));
}

}  // namespace

int32_t scale_for_dpi(int32_t value, int32_t dpi) {
  if (!known_dpi(dpi)) return value;
  // Lengths beyond this are no window's: kept inside int32 after scaling.
  constexpr int32_t limit = 0x7FFFFFFF / 10;
  // 960 DPI multiplies by 10 at most: the limit 214748364 becomes 2147483640, which still fits.
  if (value > limit) value = limit;
  if (value < -limit) value = -limit;
  return rounded_ratio(value, dpi, standard_dpi);
}

int32_t unscale_for_dpi(int32_t value, int32_t dpi) {
  if (!known_dpi(dpi)) return value;
  return rounded_ratio(value, standard_dpi, dpi);
}

PixelPoint place_bottom_right(int32_t desktop_width, int32_t desktop_height,
                              int32_t window_width, int32_t window_height, int32_t right, int32_t bottom) {
  return PixelPoint{desktop_width - window_width - right, desktop_height - window_height - bottom};
}

PixelPoint place_centred(int32_t screen_width, int32_t screen_height,
                         int32_t window_width, int32_t window_height) {
  // Halves round toward zero; the multiple of 8 is the one at or below.
  int32_t x = (screen_width - window_width) / 2 + 4;
  // The double remainder is for negative x, when the window is wider than the screen: -76 % 8 is
  // -4, which becomes 4, and x moves down to -80.
  x -= ((x % 8) + 8) % 8;
  return PixelPoint{x, (screen_height - window_height) / 2};
}

namespace {

int32_t scale(int32_t value, int32_t to, int32_t from) {
  if (from <= 0 || to <= 0) return value;
  return static_cast<int32_t>(static_cast<int64_t>(value) * to / from);
}

}  // namespace

int32_t scale_x(int32_t value, FontCell from, FontCell to) { return scale(value, to.width, from.width); }

int32_t scale_y(int32_t value, FontCell from, FontCell to) { return scale(value, to.height, from.height); }

PixelRect rescale_window(PixelRect window, int32_t client_width, int32_t client_height,
                         FontCell from, FontCell to) {
  // Only the client part scales. With a 500 wide window, a 494 wide client area and cells going
  // from 6 to 7, the client becomes 576 and the window 582, so the 6 pixels of frame remain.
  int32_t width = window.right - window.left + scale_x(client_width, from, to) - client_width;
  int32_t height = window.bottom - window.top + scale_y(client_height, from, to) - client_height;
  int32_t centre_x = window.left + (window.right - window.left) / 2;
  int32_t centre_y = window.top + (window.bottom - window.top) / 2;
  int32_t left = centre_x - width / 2;
  int32_t top = centre_y - height / 2;
  return PixelRect{left, top, left + width, top + height};
}

PixelRect rescale_child(PixelRect child, FontCell from, FontCell to) {
  // Scaling edges rather than sizes keeps controls that share an edge touching. From 6 to 7, edges
  // 10 and 25 become 11 and 29.
  return PixelRect{scale_x(child.left, from, to), scale_y(child.top, from, to),
                   scale_x(child.right, from, to), scale_y(child.bottom, from, to)};
}
