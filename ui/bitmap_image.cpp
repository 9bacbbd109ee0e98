#include "ui/bitmap_image.h"

#include "cabinet/byte_order.h"

namespace {

constexpr uint32_t info_header_size = 40;  // the smallest header drawn
constexpr int32_t largest_side = 32767;
constexpr uint32_t compression_none = 0;
constexpr uint32_t compression_bit_fields = 3;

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
  if (compression != compression_none && !(compression == compression_bit_fields && (bits == 16 || bits == 32)))
    return 0;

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
  const uint64_t pixels_size = row_size * static_cast<uint32_t>(rows);
  if (pixel_offset < bitmap_file_header_size + info_total || pixel_offset > size) return 0;
  if (pixels_size > size - pixel_offset) return 0;

  view->info = info;
  view->info_size = static_cast<size_t>(info_total);
  view->pixels = image + pixel_offset;
  view->pixels_size = static_cast<size_t>(pixels_size);
  view->width = width;
  view->height = height;
  view->bits_per_pixel = bits;
  view->colour_count = colours;
  return 1;
}
