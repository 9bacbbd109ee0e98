// GIF file images (GIF87a and GIF89a) as the package's overlay pictures
// carry them: the logical screen, the frames with their graphic control
// extensions, the LZW pixel data, and the pictures made of them (a still
// picture as a bitmap with its colour table, a 32-bit canvas for the
// animation). Every reading is bounded by the image's size: a picture is
// package data. Portable; the caller owns every buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The header and the logical screen descriptor.
struct GifScreen {
  uint16_t width;
  uint16_t height;
  const uint8_t* global_table;  // RGB triples, or null
  uint32_t global_colours;      // entries of the global table (0 without one)
  uint8_t background_index;
  size_t blocks;                // offset of the first block after the global table
};

// 1 when `gif` starts with "GIF" and holds its logical screen descriptor
// and global colour table within `size` bytes, filling `screen`; else 0.
int read_gif_screen(const uint8_t* gif, size_t size, GifScreen* screen);

// 1 when the GIF is to be animated: a "NETSCAPE2.0" looping extension comes
// among the blocks before the first image, or the first block after the
// global colour table is an application extension of block size 11.
int gif_is_animated(const uint8_t* gif, size_t size, const GifScreen& screen);

// One image of a GIF and what its extensions say about it.
struct GifFrame {
  uint16_t left;  // place in the logical screen
  uint16_t top;
  uint16_t width;
  uint16_t height;
  bool interlaced;
  const uint8_t* colour_table;  // the local table, else the global one (RGB triples; may be null)
  uint32_t colours;
  int32_t transparent_index;    // -1: none
  uint8_t disposal;             // 0-7, from the graphic control extension
  uint16_t delay;               // hundredths of a second
  int32_t loop_count;           // from a "NETSCAPE2.0" extension before the image; -1: none seen
  size_t group_start;           // offset of the first extension or image read for this frame
  size_t data;                  // offset of the LZW minimum code size
  size_t next;                  // offset of the block after the image data
};

enum GifFrameResult { gif_frame_failed = 0, gif_frame_read = 1, gif_trailer = 2 };

// Reads the blocks from offset `position` up to the next image descriptor
// and the image's data extent. gif_trailer when the trailer (0x3B) comes
// first, gif_frame_failed for a block introducer that is none of the three,
// a truncated block, or an image of zero size.
GifFrameResult read_gif_frame(const uint8_t* gif, size_t size, size_t position, const GifScreen& screen,
                              GifFrame* frame);

// Decodes the frame's LZW data (minimum code size 2 to 9) into `pixels`,
// width x height colour indices, rows top to bottom (interlaced rows put in
// their places). 0 when the data ends before the last pixel, a code lies
// past the table, or an index does not fit a byte.
int decode_gif_pixels(const uint8_t* gif, size_t size, const GifFrame& frame, uint8_t* pixels);

// The still picture, a bitmap file image: the 14-byte file header, a
// 40-byte information header, a 256-entry colour table and the rows
// bottom-up, at 1 bit per pixel for a 2-colour table, 4 bits up to 16
// colours and 8 bits otherwise.
constexpr size_t gif_still_header_size = 14 + 40 + 256 * 4;
uint16_t gif_still_bits(uint32_t colours);
size_t gif_still_size(uint32_t width, uint32_t height, uint16_t bits);
// Writes the frame's `pixels` as a still picture of `bits` per pixel (1, 4
// or 8; indices that do not fit are cut to the low bits) into `out`, which
// holds gif_still_size bytes.
void write_gif_still(const GifFrame& frame, const uint8_t* pixels, uint16_t bits, uint8_t* out);
// The pixel row `row` (from the top) of a still picture written with `bits`.
uint8_t* gif_still_row(uint8_t* still, uint32_t width, uint32_t height, uint16_t bits, uint32_t row);

// A canvas: 32-bit pixels (blue, green, red, 0), rows top to bottom.
// Drawn as a bitmap file image whose headers come right before the pixels.
constexpr size_t gif_canvas_header_size = 14 + 40;
// Writes the file and information headers of a width x height canvas.
void write_gif_canvas_header(uint32_t width, uint32_t height, uint8_t* out);
struct GifCanvas {
  uint8_t* pixels;
  uint32_t width;
  uint32_t height;
};

// The colour of `index` in the frame's table as a canvas pixel value
// (0x00RRGGBB); black for an index beyond the table.
uint32_t gif_colour(const GifFrame& frame, uint32_t index);
// Writes the frame's pixels at (left + dx, top + dy) of the canvas, keeping
// the canvas where a pixel has the transparent index and where the frame
// lies outside the canvas.
void compose_gif_frame(const GifFrame& frame, const uint8_t* pixels, int32_t dx, int32_t dy, GifCanvas* canvas);
// Fills a rectangle of the canvas (cut to the canvas) with `colour`.
void fill_gif_canvas(GifCanvas* canvas, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                     uint32_t colour);

// A canvas drawn scaled is laid over a separate backdrop (the picture under
// it at the drawn size) instead of holding that picture itself: it starts
// filled with gif_canvas_clear, which no GIF colour equals (their fourth
// byte is 0), and the backdrop shows wherever that value is left.
constexpr uint32_t gif_canvas_clear = 0xFF000000;
// Splits the canvas into its colours with the clear pixels black, and its
// coverage: white where a colour is drawn, black where the canvas is clear
// (both 32 bits a pixel like the canvas). Stretched alike, the two are the
// scaled picture premultiplied by its coverage.
void split_gif_canvas(const GifCanvas& canvas, uint8_t* colours, uint8_t* coverage);
// Lays `pixels` 32-bit pixels of premultiplied `colours` over `backdrop`,
// channel by channel: colour + backdrop * (255 - coverage) / 255, into
// `colours`.
void blend_over_backdrop(uint8_t* colours, const uint8_t* coverage, const uint8_t* backdrop, size_t pixels);
