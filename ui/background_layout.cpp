/*
 * Turns font description texts into fields and works out where text lines and the overlay picture
 * go. Each placement code is tested against bit sets, so one code can select an edge, an alignment
 * and margins independently. A text line takes two steps: placed_text_start gives the rectangle to
 * measure in, then placed_text_rect moves the measured result into place, and both need the same
 * code and margin. Nothing is kept between calls.
 */
#include "ui/background_layout.h"

namespace {

// The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
// count, is undefined. A code outside 0-31 is in no set, so its text stays at the top left without
// margins.
bool code_in(int32_t code, uint32_t codes) { return code >= 0 && code < 32 && ((codes >> code) & 1) != 0; }

constexpr uint32_t bit(int code) { return 1u << code; }
constexpr uint32_t top_margin = bit(6) | bit(7) | bit(10);
constexpr uint32_t left_margin = bit(6) | bit(8);
constexpr uint32_t right_margin = bit(7) | bit(9);
constexpr uint32_t bottom_margin = bit(8) | bit(9) | bit(11);
constexpr uint32_t at_bottom = bit(2) | bit(3) | bit(5) | bit(8) | bit(9) | bit(11);
constexpr uint32_t right_aligned = bit(1) | bit(3) | bit(7) | bit(9);
constexpr uint32_t centred = bit(4) | bit(5) | bit(10) | bit(11) | bit(12);
constexpr int vertically_centred = 12;

// The decimal number at `*text` (an optional '-'), moving past it and past
// the ',' after it; 0 for a field without digits.
int32_t next_field(const char** text) {
  const char* p = *text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // The limit is tested before multiplying, so the value stays below about 2^35 however many
    // digits follow, and the clamp below brings it into range.
    if (value < 0x7FFFFFFF) value = value * 10 + (*p - '0');
    ++p;
  }
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  while (*p != '\0' && *p != ',') ++p;
  if (*p == ',') ++p;
  *text = p;
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

void read_font_description(const char* text, FontDescription* font) {
  *font = {};
  if (text == nullptr) return;
  int32_t fields[8] = {};
  // At the end of the text the remaining fields keep their 0, and `text` then rests on the
  // terminator, which makes the face empty.
  for (int32_t& field : fields) {
    if (*text == '\0') break;
    field = next_field(&text);
  }
  font->height = fields[0];
  font->width = fields[1];
  font->weight = fields[2];
  // The casts keep the low 8 bits only, so 256 becomes 0.
  font->italic = static_cast<uint8_t>(fields[3]);
  font->underline = static_cast<uint8_t>(fields[4]);
  font->strike_out = static_cast<uint8_t>(fields[5]);
  font->char_set = static_cast<uint8_t>(fields[6]);
  font->pitch_and_family = static_cast<uint8_t>(fields[7]);
  size_t i = 0;
  for (; i + 1 < sizeof(font->face) && text[i] != '\0'; ++i) font->face[i] = text[i];
  font->face[i] = '\0';
}

PixelRect placed_text_start(int32_t code, PixelRect full, int32_t margin) {
  if (code_in(code, top_margin)) full.top += margin;
  if (code_in(code, left_margin)) full.left += margin;
  if (code_in(code, right_margin)) full.right -= margin;
  if (code_in(code, bottom_margin)) full.bottom -= margin;
  return full;
}

PixelRect placed_text_rect(int32_t code, PixelRect full, PixelRect measured, TextAlignment* alignment,
                           int32_t margin) {
  const PixelRect start = placed_text_start(code, full, margin);
  const int32_t height = measured.bottom - measured.top;
  // Moving both edges keeps the measured height: with a full bottom of 600, margin 10 and height
  // 20, code 8 gives 570 to 590.
  if (code_in(code, at_bottom)) {
    measured.bottom = start.bottom;
    measured.top = start.bottom - height;
  } else if (code == vertically_centred) {
    measured.top = full.top + (full.bottom - full.top - height) / 2;
    measured.bottom = measured.top + height;
  }
  *alignment = text_left;
  if (code_in(code, right_aligned | centred)) {
    // Alignment needs the whole row to work in, so the measured width is dropped here.
    measured.left = start.left;
    measured.right = start.right;
    *alignment = code_in(code, right_aligned) ? text_right : text_centred;
  }
  return measured;
}

PixelPoint place_overlay(int32_t code, int32_t client_width, int32_t client_height, int32_t width, int32_t height,
                         int32_t edge_margin) {
  if (code < 0 || code >= placement_code_count) code = 0;
  // 6-11 are 0-5 kept a margin away from the window edges.
  const int32_t margin = code >= 6 && code <= 11 ? edge_margin : 0;
  // Code 9 becomes base 3 with the margin: a 100x50 picture in an 800x600 client area lands at
  // 690, 540.
  const int32_t base = code >= 6 && code <= 11 ? code - 6 : code;
  PixelPoint at = {margin, margin};
  if (base == 1 || base == 3) at.x = client_width - width - margin;
  // Centring replaces the margin on this axis only, so code 10 still keeps its margin from the
  // top. A picture larger than the area gets a negative start and overhangs both sides.
  if (base == 4 || base == 5 || base == 12) at.x = (client_width - width) / 2;
  if (base == 2 || base == 3 || base == 5) at.y = client_height - height - margin;
  if (base == 12) at.y = (client_height - height) / 2;
  return at;
}
