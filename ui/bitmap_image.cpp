#include "ui/bitmap_image.h"

#include "cabinet/byte_order.h"

namespace {

constexpr uint32_t info_header_size = 40;  // the smallest header drawn
constexpr int32_t largest_side = 32767;
constexpr uint32_t compression_none = 0;
constexpr uint32_t compression_rle8 = 1;
constexpr uint32_t compression_rle4 = 2;
constexpr uint32_t compression_bit_fields = 3;

// Sets pixel `x` of a stored row of 8 bits, or of 4 bits (high nibble
// first) with `four_bits`.
void set_pixel(uint8_t* row, uint64_t x, uint32_t value, bool four_bits) {
  if (!four_bits) {
    row[x] = static_cast<uint8_t>(value);
    return;
  }
  const uint32_t nibble = value & 0x0F;
  uint8_t& pair = row[x / 2];
  pair = (x & 1) != 0 ? static_cast<uint8_t>((pair & 0xF0) | nibble) : static_cast<uint8_t>((pair & 0x0F) | nibble << 4);
}

// Walks the run-length rows (RLE8, or RLE4 with `four_bits`) of `size`
// bytes: 1 when they stay inside the picture (no run, literal or move past
// the end of a row or beyond the last row, no run past the data), else 0.
// The data may end without its end-of-picture mark. A row ends where its
// stored row would (common encoders run into the padding to 32 bits). With
// `out` (rows of `row_size` bytes, bottom-up) the pixels are written there
// as the walk goes; the checks come first, so nothing lands outside.
int walk_run_lengths(const uint8_t* data, size_t size, uint32_t pixels_wide, uint32_t height, bool four_bits,
                     uint8_t* out, size_t row_size) {
  const uint64_t width = four_bits ? ((uint64_t{pixels_wide} + 7) & ~uint64_t{7})
                                   : ((uint64_t{pixels_wide} + 3) & ~uint64_t{3});
  uint64_t x = 0;
  uint64_t y = 0;
  size_t at = 0;
  while (size - at >= 2) {
    const uint32_t count = data[at];
    const uint32_t value = data[at + 1];
    at += 2;
    if (count != 0) {  // `count` pixels of `value` (two alternating with four bits)
      if (y >= height || x + count > width) return 0;
      for (uint32_t i = 0; out != nullptr && i < count; ++i)
        set_pixel(out + y * row_size, x + i, four_bits ? (i & 1 ? value : value >> 4) : value, four_bits);
      x += count;
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the picture
      return 1;
    } else if (value == 2) {  // move right and up
      if (size - at < 2) return 0;
      x += data[at];
      y += data[at + 1];
      at += 2;
      if (x > width || y > height) return 0;
    } else {  // `value` pixels as they are, padded to a 16-bit boundary
      const size_t bytes = four_bits ? (value + 1) / 2 : value;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (y >= height || x + value > width || padded > size - at) return 0;
      for (uint32_t i = 0; out != nullptr && i < value; ++i)
        set_pixel(out + y * row_size, x + i, four_bits ? (data[at + i / 2] >> (i & 1 ? 0 : 4)) : data[at + i],
                  four_bits);
      x += value;
      at += padded;
    }
  }
  return 1;
}

uint32_t rows_of(const BitmapImageView& view) { return static_cast<uint32_t>(bitmap_row_count(view)); }

}  // namespace

int read_bitmap_image(const uint8_t* image, size_t size, BitmapImageView* view) {
  if (image == nullptr || size < bitmap_file_header_size + info_header_size) return 0;
  if (image[0] != 'B' || image[1] != 'M') return 0;
  const uint32_t pixel_offset = read_le32(image + 10);
  const uint8_t* info = image + bitmap_file_header_size;
  const size_t info_room = size - bitmap_file_header_size;
  const uint32_t header_size = read_le32(info);
  if (header_size < info_header_size || header_size > info_room) return 0;

  const int32_t width = static_cast<int32_t>(read_le32(info + 4));
  int32_t height = static_cast<int32_t>(read_le32(info + 8));
  const uint16_t bits = read_le16(info + 14);
  const uint32_t compression = read_le32(info + 16);
  const uint32_t used_colours = read_le32(info + 32);
  if (height < -largest_side) return 0;  // also keeps the negation below in range
  const int32_t rows = height < 0 ? -height : height;
  if (width <= 0 || width > largest_side || height == 0 || rows > largest_side) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  const bool run_lengths = (compression == compression_rle8 && bits == 8) || (compression == compression_rle4 && bits == 4);
  if (compression != compression_none && !run_lengths &&
      !(compression == compression_bit_fields && (bits == 16 || bits == 32)))
    return 0;
  if (run_lengths && height < 0) return 0;  // run-length rows are stored bottom-up only

  uint64_t table_size = 0;
  uint32_t colours = 0;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    colours = used_colours != 0 ? used_colours : most;
    if (colours > most) return 0;
    table_size = uint64_t{colours} * 4;
  } else if (compression == compression_bit_fields && header_size == info_header_size) {
    table_size = 12;  // the three colour masks
  }
  const uint64_t info_total = header_size + table_size;
  if (info_total > info_room) return 0;

  const uint64_t row_size = ((uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32) * 4;
  // Run-length rows take the header's image size.
  const uint64_t pixels_size = run_lengths ? read_le32(info + 20) : row_size * static_cast<uint32_t>(rows);
  if (pixel_offset < bitmap_file_header_size + info_total || pixel_offset > size) return 0;
  if (pixels_size > size - pixel_offset) return 0;
  if (run_lengths && (pixels_size == 0 || !walk_run_lengths(image + pixel_offset, static_cast<size_t>(pixels_size),
                                                            static_cast<uint32_t>(width), static_cast<uint32_t>(rows),
                                                            compression == compression_rle4, nullptr, 0)))
    return 0;

  view->info = info;
  view->info_size = static_cast<size_t>(info_total);
  view->pixels = image + pixel_offset;
  view->pixels_size = static_cast<size_t>(pixels_size);
  view->run_lengths = run_lengths;
  view->width = width;
  view->height = height;
  view->bits_per_pixel = bits;
  view->colour_count = colours;
  return 1;
}

uint64_t bitmap_rows_size(const BitmapImageView& view) {
  const uint64_t row_size = ((uint64_t{static_cast<uint32_t>(view.width)} * view.bits_per_pixel + 31) / 32) * 4;
  return row_size * rows_of(view);
}

void expand_run_lengths(const BitmapImageView& view, uint8_t* rows) {
  const size_t size = static_cast<size_t>(bitmap_rows_size(view));
  for (size_t i = 0; i < size; ++i) rows[i] = 0;
  walk_run_lengths(view.pixels, view.pixels_size, static_cast<uint32_t>(view.width), rows_of(view),
                   view.bits_per_pixel == 4, rows, size / rows_of(view));
}
