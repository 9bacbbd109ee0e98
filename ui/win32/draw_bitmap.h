// Drawing a bitmap file image held in memory (the stub's resources, the
// package's header, page and background pictures).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Draws `bitmap` (a bitmap file image of `size` bytes) at (x, y) with the
// width right - left and the height bottom - top, stretched to that size
// (smoothed on a display of more or less than 96 DPI).
// With `clip` a picture larger than that size (at 96 DPI) is cut to it (its lower-left
// part, as stored bottom-up) instead of shrunk, a smaller one is still
// stretched. With `frame` an etched frame is drawn around the rectangle
// first. A picture of 8 bits or less has its colour table realised as the
// palette first: returned when `keep_palette` is set (the caller deletes
// it), else deleted after drawing. A picture that is not a sound bitmap
// file image is not drawn. `window` is the window drawn into (may be null).
HPALETTE draw_bitmap(HDC dc, HWND window, const uint8_t* bitmap, size_t size, int left, int top, int right,
                     int bottom, int x, int y, bool frame, bool clip, bool keep_palette);

// The colour table of `bitmap` (a bitmap file image of `size` bytes, 8 bits
// per pixel or less) as a logical palette, or null (the caller deletes it).
HPALETTE create_bitmap_palette(const uint8_t* bitmap, size_t size);
