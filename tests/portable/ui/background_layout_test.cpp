/*
 * Checks the arithmetic that places text and pictures over a client area, and the parsing of a
 * comma-separated font description. Text is placed in two steps: a placement code gives a start
 * point, the text is measured there, and the measured rectangle is then turned into the drawn
 * rectangle and an alignment. Pictures need one call, because their size is known beforehand.
 * Codes 0 to 12 are used for both kinds, and an optional last argument replaces the default margin
 * of 10 pixels.
 */
#include "ui/background_layout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BackgroundLayout, FontDescriptions) {
  struct Case {
    const char* text;
    FontDescription expected;
  };
  // The face is everything after the eighth comma, so commas inside it survive. It is cut to 31
  // characters, and fields that the text leaves out read as zero or an empty face.
  const Case cases[] = {
      {"24,0,700,0,0,0,0,0,Arial", {24, 0, 700, 0, 0, 0, 0, 0, "Arial"}},
      {"-16,5,400,1,1,1,204,34,Face, with commas", {-16, 5, 400, 1, 1, 1, 204, 34, "Face, with commas"}},
      {"24,0,700", {24, 0, 700, 0, 0, 0, 0, 0, ""}},
      {"", {}},
      {"30,0,400,0,0,0,0,0,A face name far longer than thirty-one characters",
       {30, 0, 400, 0, 0, 0, 0, 0, "A face name far longer than thi"}},
  };
  for (const Case& c : cases) {
    FontDescription font;
    read_font_description(c.text, &font);
    EXPECT_EQ(font.height, c.expected.height) << c.text;
    EXPECT_EQ(font.width, c.expected.width) << c.text;
    EXPECT_EQ(font.weight, c.expected.weight) << c.text;
    EXPECT_EQ(font.italic, c.expected.italic) << c.text;
    EXPECT_EQ(font.underline, c.expected.underline) << c.text;
    EXPECT_EQ(font.strike_out, c.expected.strike_out) << c.text;
    EXPECT_EQ(font.char_set, c.expected.char_set) << c.text;
    EXPECT_EQ(font.pitch_and_family, c.expected.pitch_and_family) << c.text;
    EXPECT_STREQ(font.face, c.expected.face) << c.text;
  }
}

// A 100 x 20 text measured in a 1000 x 700 client area.
TEST(BackgroundLayout, TextPlacements) {
  const PixelRect full = {0, 0, 1000, 700};
  struct Case {
    int32_t code;
    PixelRect drawn;
    TextAlignment alignment;
  };
  // Right-aligned and centred rows keep the left edge at 0 and leave the horizontal placing to the
  // alignment; left-aligned rows are as wide as the text. For code 9 the bottom is 700 - 10 = 690,
  // the top 690 - 20 = 670 and the right edge 1000 - 10 = 990. Code 12 centres vertically: (700 -
  // 20) / 2 = 340.
  const Case cases[] = {
      {0, {0, 0, 100, 20}, text_left},           {1, {0, 0, 1000, 20}, text_right},
      {2, {0, 680, 100, 700}, text_left},        {3, {0, 680, 1000, 700}, text_right},
      {4, {0, 0, 1000, 20}, text_centred},       {5, {0, 680, 1000, 700}, text_centred},
      {6, {10, 10, 110, 30}, text_left},         {7, {0, 10, 990, 30}, text_right},
      {8, {10, 670, 110, 690}, text_left},       {9, {0, 670, 990, 690}, text_right},
      {10, {0, 10, 1000, 30}, text_centred},     {11, {0, 670, 1000, 690}, text_centred},
      {12, {0, 340, 1000, 360}, text_centred},
  };
  for (const Case& c : cases) {
    const PixelRect start = placed_text_start(c.code, full);
    // The measured size is laid out from the start point, since the second call takes a rectangle
    // that begins there.
    const PixelRect measured = {start.left, start.top, start.left + 100, start.top + 20};
    TextAlignment alignment;
    const PixelRect drawn = placed_text_rect(c.code, full, measured, &alignment);
    EXPECT_EQ(drawn.left, c.drawn.left) << c.code;
    EXPECT_EQ(drawn.top, c.drawn.top) << c.code;
    EXPECT_EQ(drawn.right, c.drawn.right) << c.code;
    EXPECT_EQ(drawn.bottom, c.drawn.bottom) << c.code;
    EXPECT_EQ(alignment, c.alignment) << c.code;
  }
}

// At 200% the margins are 20 pixels.
TEST(BackgroundLayout, TextPlacementsWithScaledMargin) {
  const PixelRect full = {0, 0, 1000, 700};
  for (int32_t code : {6, 9}) {
    const PixelRect start = placed_text_start(code, full, 20);
    const PixelRect measured = {start.left, start.top, start.left + 100, start.top + 20};
    TextAlignment alignment;
    // Both calls get the same margin. For code 9 that gives a right edge of 1000 - 20 = 980 and a
    // bottom of 700 - 20 = 680.
    const PixelRect drawn = placed_text_rect(code, full, measured, &alignment, 20);
    const PixelRect expected = code == 6 ? PixelRect{20, 20, 120, 40} : PixelRect{0, 660, 980, 680};
    EXPECT_EQ(drawn.left, expected.left) << code;
    EXPECT_EQ(drawn.top, expected.top) << code;
    EXPECT_EQ(drawn.right, expected.right) << code;
    EXPECT_EQ(drawn.bottom, expected.bottom) << code;
  }
}

// A 40 x 30 picture in a 1000 x 700 client area.
TEST(BackgroundLayout, OverlayPlacements) {
  // Indexed by code. Code 9 sits at 1000 - 40 - 10 = 950 and 700 - 30 - 10 = 660; code 12 is
  // centred both ways at 960 / 2 = 480 and 670 / 2 = 335.
  const PixelPoint expected[] = {{0, 0},     {960, 0},    {0, 670},  {960, 670}, {480, 0},
                                 {480, 670}, {10, 10},    {950, 10}, {10, 660},  {950, 660},
                                 {480, 10},  {480, 660},  {480, 335}};
  for (int32_t code = 0; code < 13; ++code) {
    const PixelPoint at = place_overlay(code, 1000, 700, 40, 30);
    EXPECT_EQ(at.x, expected[code].x) << code;
    EXPECT_EQ(at.y, expected[code].y) << code;
  }
  // A display at 150%: the margin is 15 pixels.
  const PixelPoint scaled[] = {{15, 15}, {945, 15}, {15, 655}, {945, 655}, {480, 15}, {480, 655}};
  // Only codes 6 to 11 depend on the margin, so the table starts at code 6. Codes 10 and 11 apply
  // it vertically and stay centred at x = 480.
  for (int32_t code = 6; code < 12; ++code) {
    const PixelPoint at = place_overlay(code, 1000, 700, 40, 30, 15);
    EXPECT_EQ(at.x, scaled[code - 6].x) << code;
    EXPECT_EQ(at.y, scaled[code - 6].y) << code;
  }
  EXPECT_EQ(place_overlay(0, 1000, 700, 40, 30, 15).x, 0);
  // Codes outside 0 to 12 fall back to the top left corner.
  for (int32_t code : {-1, 13, 1000}) {
    const PixelPoint at = place_overlay(code, 1000, 700, 40, 30);
    EXPECT_EQ(at.x, 0) << code;
    EXPECT_EQ(at.y, 0) << code;
  }
}

}  // namespace
