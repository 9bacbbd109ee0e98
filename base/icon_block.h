// The application icon as the builder stores it in data block 2: a 32-byte
// header with the image's size and the addresses its parts had in the
// builder's memory, then the image in icon-resource form (bitmap information
// header, color table, color bits, mask bits). Portable: no Windows header.
#pragma once

#include <cstdint>

constexpr uint32_t icon_block_header_size = 32;
constexpr uint32_t icon_image_header_size = 40;  // BITMAPINFOHEADER

// The image found in a block, with the stored addresses re-based onto the
// block in memory.
struct IconBlockImage {
  const uint8_t* image;       // the image's header (block + 32)
  uint32_t size;              // bytes of the image
  int32_t width;              // the header's width
  int32_t height;             // the header's height / 2 (it counts colour and mask rows)
  uint16_t bit_count;         // the header's bits per pixel
  const uint8_t* color_bits;  // same distance from the image as in the builder's memory
  const uint8_t* mask_bits;
};

// 1 and `out` filled when the block holds an image; 0 for no block, a zero
// image address, or a size or part address that lies outside the block (an
// image the icon calls could not read in full).
int parse_icon_block(const uint8_t* block, uint32_t length, IconBlockImage* out);
