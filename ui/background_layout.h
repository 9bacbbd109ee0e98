// The rules of the background window's drawing that need no Windows call:
// the font description texts of its text lines and the thirteen placement
// codes of the text lines and the overlay picture. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/window_geometry.h"

// A font description text taken apart: "height,width,weight,italic,
// underline,strike-out,character set,pitch and family,face name", the face
// being the whole rest of the text. Missing trailing fields are 0, the face
// then empty; the face is cut to 31 characters.
struct FontDescription {
  int32_t height;
  int32_t width;
  int32_t weight;
  uint8_t italic;
  uint8_t underline;
  uint8_t strike_out;
  uint8_t char_set;
  uint8_t pitch_and_family;
  char face[32];
};
void read_font_description(const char* text, FontDescription* font);

constexpr int32_t placement_margin = 10;
constexpr int32_t placement_code_count = 13;  // 0-12

enum TextAlignment { text_left, text_right, text_centred };

// The rectangle a text line is measured from: the full rectangle with the
// margins of its placement code (`margin` pixels: placement_margin at 96
// DPI, scaled with the display).
PixelRect placed_text_start(int32_t code, PixelRect full, int32_t margin = placement_margin);
// Where the line is drawn, from the `measured` extent (measured from
// placed_text_start), and how it is aligned there.
PixelRect placed_text_rect(int32_t code, PixelRect full, PixelRect measured, TextAlignment* alignment,
                           int32_t margin = placement_margin);

// The top-left corner of a width x height picture placed by `code` in a
// client area (codes outside 0-12: top left).
PixelPoint place_overlay(int32_t code, int32_t client_width, int32_t client_height, int32_t width, int32_t height,
                         int32_t margin = placement_margin);
