#include "base/icon_block.h"

#include <cstring>

#include "cabinet/byte_order.h"

namespace {

// A part's stored address as a distance from the stored image address;
// false when the part would start before the image or past its end.
bool part_offset(uint32_t address, uint32_t image_address, uint32_t size, uint32_t* offset) {
  if (address < image_address) return false;
  *offset = address - image_address;
  return *offset <= size;
}

}  // namespace

int parse_icon_block(const uint8_t* block, uint32_t length, IconBlockImage* out) {
  std::memset(out, 0, sizeof(*out));
  if (block == nullptr || length < icon_block_header_size) return 0;
  const uint32_t image_address = read_le32(block + 12);
  const uint32_t size = read_le32(block + 16);
  if (image_address == 0) return 0;
  if (size < icon_image_header_size || size > length - icon_block_header_size) return 0;
  // The header address (offset 20) is the image address itself: the header
  // is re-based onto the image start whatever it says.
  uint32_t color_offset = 0;
  uint32_t mask_offset = 0;
  if (!part_offset(read_le32(block + 24), image_address, size, &color_offset) ||
      !part_offset(read_le32(block + 28), image_address, size, &mask_offset))
    return 0;

  const uint8_t* image = block + icon_block_header_size;
  out->image = image;
  out->size = size;
  out->width = static_cast<int32_t>(read_le32(image + 4));
  out->height = static_cast<int32_t>(read_le32(image + 8)) / 2;
  out->bit_count = read_le16(image + 14);
  out->color_bits = image + color_offset;
  out->mask_bits = image + mask_offset;
  return 1;
}
