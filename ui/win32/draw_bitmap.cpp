#include "ui/win32/draw_bitmap.h"

#include "ui/bitmap_image.h"
#include "ui/win32/window_layout.h"

namespace {

// The bitmap's colour table as a logical palette.
HPALETTE create_view_palette(const BitmapImageView& view) {
  struct {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
  } table;
  table.version = 0x300;
  table.count = static_cast<WORD>(view.colour_count);
  const uint8_t* colours = view.info + (view.info_size - view.colour_count * 4);
  for (uint32_t i = 0; i < view.colour_count; ++i) {
    table.entries[i].peBlue = colours[i * 4];
    table.entries[i].peGreen = colours[i * 4 + 1];
    table.entries[i].peRed = colours[i * 4 + 2];
    table.entries[i].peFlags = 0;
  }
  return CreatePalette(reinterpret_cast<LOGPALETTE*>(&table));
}

// A run-length picture's information header and colour table as plain
// rows of the same bits describe them.
struct PlainInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// The rows of a run-length picture expanded into plain ones on the heap
// (the caller frees them), with `plain` describing them, or null. The
// system's own run-length drawing differs between versions where a picture
// is cut or stretched, and leaves skipped pixels unpainted; plain rows draw
// alike everywhere.
uint8_t* expand_rows(const BitmapImageView& view, PlainInfo* plain) {
  const uint64_t size = bitmap_rows_size(view);
  if (size > 0x7FFFFFFF) return nullptr;
  auto* rows = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)));
  if (rows == nullptr) return nullptr;
  expand_run_lengths(view, rows);
  CopyMemory(&plain->header, view.info, sizeof plain->header);
  CopyMemory(plain->colours, view.info + (view.info_size - view.colour_count * 4), view.colour_count * 4);
  plain->header.biSize = sizeof plain->header;
  plain->header.biCompression = BI_RGB;
  plain->header.biSizeImage = 0;
  plain->header.biClrUsed = view.colour_count;
  return rows;
}

}  // namespace

void draw_bitmap(HDC dc, const uint8_t* bitmap, size_t size, int x, int y, int width, int height, BitmapFit fit) {
  BitmapImageView view;
  if (!read_bitmap_image(bitmap, size, &view)) return;
  PlainInfo plain;
  uint8_t* expanded = nullptr;
  if (view.run_lengths) {
    expanded = expand_rows(view, &plain);
    if (expanded == nullptr) return;
  }

  HPALETTE palette = nullptr;
  HPALETTE previous_palette = nullptr;
  if (view.bits_per_pixel <= 8 && view.colour_count != 0) {
    palette = create_view_palette(view);
    if (palette != nullptr) {
      previous_palette = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }
  const int rows = bitmap_row_count(view);
  // A clipped picture keeps its 96-DPI pixels to the inch: the part cut
  // out is the rectangle's size at 96 DPI.
  const int clip_width = dpi_unscaled(width);
  const int clip_height = dpi_unscaled(height);
  const bool clip = fit == bitmap_clipped;
  const int source_width = clip && view.width > clip_width ? clip_width : view.width;
  const int source_height = clip && rows > clip_height ? clip_height : rows;
  if (screen_dpi() != standard_dpi) {
    // Scaled to the display: smoothed, not pixel-doubled.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
  }
  const void* info = expanded != nullptr ? static_cast<const void*>(&plain) : view.info;
  StretchDIBits(dc, x, y, width, height, 0, 0, source_width, source_height,
                expanded != nullptr ? expanded : view.pixels, static_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS,
                SRCCOPY);
  if (expanded != nullptr) HeapFree(GetProcessHeap(), 0, expanded);

  if (palette != nullptr) {
    SelectPalette(dc, previous_palette, FALSE);
    DeleteObject(palette);
  }
}

HPALETTE create_bitmap_palette(const uint8_t* bitmap, size_t size) {
  BitmapImageView view;
  if (!read_bitmap_image(bitmap, size, &view) || view.bits_per_pixel > 8 || view.colour_count == 0) return nullptr;
  return create_view_palette(view);
}
