// Bitmap file images as the package and the stub's resources carry them
// (file header, information header, colour table, pixel rows bottom-up),
// checked before anything is drawn from them: a picture is package data.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t bitmap_file_header_size = 14;

// Where the parts of a checked bitmap file image are.
struct BitmapImageView {
  const uint8_t* info;    // the information header, followed by the colour table
  size_t info_size;       // information header and colour table, in bytes
  const uint8_t* pixels;  // the pixel rows
  size_t pixels_size;     // bytes of all pixel rows as the header gives them
  bool run_lengths;       // the rows are run-length encoded (8 or 4 bits)
  int32_t width;
  int32_t height;         // positive: rows stored bottom-up
  uint16_t bits_per_pixel;
  uint32_t colour_count;  // entries in the colour table (0 above 8 bits)
};

// 1 when `image` is a bitmap file image whose headers, colour table and
// pixel rows lie within its `size` bytes (uncompressed or bit-field rows,
// 1, 4, 8, 16, 24 or 32 bits per pixel, width and height not 0 and at most
// 32767; or run-length rows of 8 or 4 bits whose every run stays inside
// the picture), filling `view`; else 0.
int read_bitmap_image(const uint8_t* image, size_t size, BitmapImageView* view);

// The number of pixel rows of a checked view, bottom-up or top-down.
inline int32_t bitmap_row_count(const BitmapImageView& view) { return view.height < 0 ? -view.height : view.height; }

// Bytes of the picture's pixel rows stored uncompressed (each row padded to
// 32 bits): what `expand_run_lengths` writes.
uint64_t bitmap_rows_size(const BitmapImageView& view);

// The run-length rows of a checked view (`run_lengths` set) as plain rows,
// bottom-up, into `rows` of `bitmap_rows_size(view)` bytes. Pixels the data
// skips (a move, a row or the picture ended early) get colour 0.
void expand_run_lengths(const BitmapImageView& view, uint8_t* rows);
