// Drawing a bitmap file image held in memory (the stub's resources, the
// package's header, page and background pictures).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// How a picture meets the size it is drawn at.
enum BitmapFit {
  bitmap_stretched,  // the whole picture, stretched to the size
  // A picture larger than the size (at 96 DPI) cut to it (its lower-left
  // part, as stored bottom-up) instead of shrunk; a smaller one stretched.
  bitmap_clipped,
};

// Draws `bitmap` (a bitmap file image of `size` bytes) at (x, y), width x
// height, as `fit` says (smoothed on a display of more or less than 96 DPI).
// A picture of 8 bits or less has its colour table realised as the palette
// for the drawing. A picture that is not a sound bitmap file image is not
// drawn.
void draw_bitmap(HDC dc, const uint8_t* bitmap, size_t size, int x, int y, int width, int height,
                 BitmapFit fit = bitmap_stretched);

// The colour table of `bitmap` (a bitmap file image of `size` bytes, 8 bits
// per pixel or less) as a logical palette, or null (the caller deletes it).
HPALETTE create_bitmap_palette(const uint8_t* bitmap, size_t size);
