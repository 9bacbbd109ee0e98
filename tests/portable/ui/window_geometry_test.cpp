// Window placement and custom-font rescaling arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/window_geometry.h"

namespace {

// Checks integer pixel arithmetic against numbers worked out by hand. Placement turns screen and
// window sizes into a top-left point, lengths are scaled by DPI, and rectangles by the ratio of
// two font cells. The tests share no state; one of them feeds DPI-scaled lengths into placement as
// the corner margins. Rounding differs between the helpers, so an expected value depends on which
// one produced it.
TEST(WindowGeometry, Placement) {
  const struct {
    int32_t screen_w, screen_h, w, h;
    // Centred x gets 4 added and is rounded down to a multiple of 8: for width 300, 362 + 4 = 366
    // gives 360. Centred y is halved toward zero, so -33 / 2 gives -16.
    int32_t centred_x, centred_y, corner_x, corner_y;
  } cases[] = {
      {1024, 768, 300, 200, 360, 284, 714, 538},
      {1024, 768, 351, 195, 336, 286, 663, 543},   // (673/2 = 336) + 4 = 340 -> 336
      {1024, 768, 340, 201, 344, 283, 674, 537},   // 342 + 4 = 346 -> 344
      {800, 600, 800, 600, 0, 0, -10, -30},
      {1024, 768, 1100, 801, -40, -16, -86, -63},  // wider than the screen: -38 + 4 -> -40
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    PixelPoint centred = place_centred(c.screen_w, c.screen_h, c.w, c.h);
    EXPECT_EQ(centred.x, c.centred_x);
    EXPECT_EQ(centred.y, c.centred_y);
    EXPECT_EQ(centred.x % 8, 0);
    PixelPoint corner = place_bottom_right(c.screen_w, c.screen_h, c.w, c.h);
    EXPECT_EQ(corner.x, c.corner_x);
    EXPECT_EQ(corner.y, c.corner_y);
  }
}

// Lengths given in 96-DPI pixels at the common display scalings (100, 125,
// 150, 200 and 300%); halves round away from zero.
TEST(WindowGeometry, ScalingByDpi) {
  // DPI 960 is still accepted, while 47 and 961 are not. At 960 the factor is 10, and the largest
  // result is 214748364 * 10 = 2147483640, not INT32_MAX.
  const struct {
    int32_t value, dpi, scaled;
  } cases[] = {
      {10, 96, 10},    {30, 96, 30},   {-7, 96, -7},   {0x7FFFFFFF, 96, 0x7FFFFFFF},
      {10, 120, 13},   {30, 120, 38},  {5, 120, 6},    {1, 120, 1},   {15, 120, 19},  {-5, 120, -6},
      {10, 144, 15},   {30, 144, 45},  {5, 144, 8},    {1, 144, 2},   {-1, 144, -2},  {49, 144, 74},
      {10, 192, 20},   {30, 192, 60},  {16, 192, 32},  {-11, 192, -22},
      {10, 288, 30},   {0, 288, 0},
      // Unknown or absurd DPIs leave the value alone.
      {10, 0, 10},     {10, -96, 10},  {10, 47, 10},   {10, 961, 10}, {10, 0x7FFFFFFF, 10},
      // Huge lengths stay inside int32.
      {0x7FFFFFFF, 960, 0x7FFFFFFF / 10 * 10}, {-0x7FFFFFFF, 960, -(0x7FFFFFFF / 10 * 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
    EXPECT_EQ(scale_for_dpi(c.value, c.dpi), c.scaled);
  }
  // No DPI here is below 96, so the way back is exact: 5 at 240 gives 12.5, rounded to 13, and 13
  // * 96 / 240 = 5.2 returns to 5.
  for (int32_t dpi : {96, 120, 144, 192, 240})
    for (int32_t value : {0, 1, 5, 10, 30, 455, 1024}) {
      SCOPED_TRACE(testing::Message() << value << " at " << dpi);
      EXPECT_EQ(unscale_for_dpi(scale_for_dpi(value, dpi), dpi), value);
    }
  EXPECT_EQ(unscale_for_dpi(683, 144), 455);
  EXPECT_EQ(unscale_for_dpi(683, 0), 683);
}

TEST(WindowGeometry, BottomRightMarginsScaled) {
  const PixelPoint corner = place_bottom_right(1920, 1080, 600, 400, scale_for_dpi(10, 192), scale_for_dpi(30, 192));
  EXPECT_EQ(corner.x, 1920 - 600 - 20);
  EXPECT_EQ(corner.y, 1080 - 400 - 60);
}

TEST(WindowGeometry, ScalingByFontCells) {
  FontCell from{6, 13};
  FontCell to{9, 20};
  EXPECT_EQ(scale_x(100, from, to), 150);
  EXPECT_EQ(scale_y(100, from, to), 153);  // 2000 / 13, truncated
  EXPECT_EQ(scale_x(7, from, to), 10);     // multiply first: 63 / 6
  // -63 / 6 is -10.5, cut toward zero; the DPI scaling would round such a half to -11.
  EXPECT_EQ(scale_x(-7, from, to), -10);
  EXPECT_EQ(scale_x(100, FontCell{0, 0}, to), 100);  // unmeasured font: unchanged
  EXPECT_EQ(scale_y(100, from, FontCell{0, 0}), 100);
  EXPECT_EQ(scale_x(2000000000, FontCell{1, 1}, FontCell{1, 1}), 2000000000);

  PixelRect child = rescale_child(PixelRect{12, 26, 88, 52}, from, to);
  EXPECT_EQ(child.left, 18);
  EXPECT_EQ(child.top, 40);
  EXPECT_EQ(child.right, 132);
  EXPECT_EQ(child.bottom, 80);
}

TEST(WindowGeometry, RescaledWindowKeepsFrameAndCentre) {
  FontCell from{6, 13};
  FontCell to{9, 20};
  // A 360x220 window whose client area is 354x196 (3-pixel borders, caption).
  PixelRect window{100, 200, 460, 420};
  PixelRect scaled = rescale_window(window, 354, 196, from, to);
  int32_t width = scaled.right - scaled.left;
  int32_t height = scaled.bottom - scaled.top;
  EXPECT_EQ(width - 531, 360 - 354);   // client 354 * 9 / 6 = 531
  EXPECT_EQ(height - 301, 220 - 196);  // client 196 * 20 / 13 = 301
  // The new width 537 is odd and the old edge sum 560 is even, so the centre can be off by half a
  // pixel, which is 1 in the sum.
  EXPECT_LE(std::abs((scaled.left + scaled.right) - (window.left + window.right)), 1);
  EXPECT_LE(std::abs((scaled.top + scaled.bottom) - (window.top + window.bottom)), 1);

  PixelRect same = rescale_window(window, 354, 196, from, from);
  EXPECT_EQ(same.left, window.left);
  EXPECT_EQ(same.top, window.top);
  EXPECT_EQ(same.right, window.right);
  EXPECT_EQ(same.bottom, window.bottom);
}

}  // namespace
