/*
 * Reads GIF data in place and turns its frames into bitmaps. read_gif_screen finds the global
 * colour table and the first block, read_gif_frame then steps from block to block, and
 * decode_gif_pixels expands a frame into one colour index per byte. Those indexes go either into a
 * palette bitmap through write_gif_still or onto a 32-bit canvas through compose_gif_frame, which
 * can be split into colours and coverage for blending. Positions are offsets into the whole GIF,
 * and pointers to colour tables point into it, so the data must outlive the screen and frame.
 */
#include "ui/gif_image.h"

#include <cstring>

#include "cabinet/byte_order.h"

namespace {

constexpr size_t screen_descriptor_end = 13;  // "GIF89a" and the logical screen descriptor
constexpr size_t image_descriptor_size = 10;  // with its introducer
constexpr uint8_t extension_introducer = 0x21;
constexpr uint8_t image_introducer = 0x2C;
constexpr uint8_t trailer = 0x3B;
constexpr uint8_t graphic_control_label = 0xF9;
constexpr uint8_t application_label = 0xFF;
constexpr uint8_t application_block_size = 11;
constexpr uint8_t table_flag = 0x80;
constexpr uint8_t interlace_flag = 0x40;
constexpr int lzw_table_size = 4096;
constexpr int lzw_widest_code = 12;

// The offset after the data sub-blocks starting at `position` (after their
// terminator), or 0 when they run past the end.
size_t skip_sub_blocks(const uint8_t* gif, size_t size, size_t position) {
  // 0 can serve as the failure value because a successful return has moved past at least the
  // terminator.
  while (position < size) {
    const uint8_t length = gif[position];
    ++position;
    if (length == 0) return position;
    if (length > size - position) return 0;
    position += length;
  }
  return 0;
}

bool is_netscape_extension(const uint8_t* gif, size_t size, size_t position) {
  return size - position >= 3 + application_block_size && gif[position + 1] == application_label &&
         gif[position + 2] == application_block_size &&
         std::memcmp(gif + position + 3, "NETSCAPE2.0", application_block_size) == 0;
}

// The loop count of a "NETSCAPE2.0" extension at `position`, or -1.
int32_t netscape_loop_count(const uint8_t* gif, size_t size, size_t position) {
  // Callers must have matched is_netscape_extension first: it proves that the 14 bytes skipped
  // here exist, so the subtraction below cannot wrap.
  const size_t sub_block = position + 3 + application_block_size;
  if (size - sub_block < 4 || gif[sub_block] < 3 || gif[sub_block + 1] != 1) return -1;
  return read_le16(gif + sub_block + 2);
}

// Reads the graphic control extension at `position` into the frame.
void read_graphic_control(const uint8_t* gif, size_t size, size_t position, GifFrame* frame) {
  // An extension that is too short leaves the frame's defaults as they are.
  if (size - position < 7 || gif[position + 2] < 4) return;
  const uint8_t packed = gif[position + 3];
  // A packed byte of 0x09 gives disposal 2 and, by its lowest bit, a transparent index.
  frame->disposal = static_cast<uint8_t>((packed >> 2) & 7);
  frame->delay = read_le16(gif + position + 4);
  frame->transparent_index = (packed & 1) != 0 ? gif[position + 6] : -1;
}

// LSB-first codes from the image's data sub-blocks.
struct CodeReader {
  const uint8_t* gif;
  size_t size;
  size_t position;   // next byte to read
  size_t block_end;  // end of the current sub-block
  // Bits not yet used, the oldest lowest. A byte is added only while fewer than 12 are held, so at
  // most 19 are in use.
  uint32_t bits;
  int bit_count;
  bool ended;        // the terminator or the end of the image was reached
};

bool next_byte(CodeReader* reader, uint8_t* byte) {
  if (reader->ended) return false;
  // Starting with `position` equal to `block_end` makes the first call read a length byte. Codes
  // may cross sub-blocks, so the change of block is hidden from read_code.
  if (reader->position == reader->block_end) {
    if (reader->position >= reader->size || reader->gif[reader->position] == 0) {
      reader->ended = true;
      return false;
    }
    const size_t length = reader->gif[reader->position];
    ++reader->position;
    reader->block_end = reader->position + length;
    // A block cut off by the end of the data still delivers the bytes it has.
    if (reader->block_end > reader->size) reader->block_end = reader->size;
    if (reader->position == reader->block_end) {
      reader->ended = true;
      return false;
    }
  }
  *byte = reader->gif[reader->position++];
  return true;
}

// The next code of `width` bits, or -1 when the data has ended.
int read_code(CodeReader* reader, int width) {
  while (reader->bit_count < width) {
    uint8_t byte;
    if (!next_byte(reader, &byte)) return -1;
    reader->bits |= uint32_t{byte} << reader->bit_count;
    reader->bit_count += 8;
  }
  // With 3-bit codes the byte 0x8C yields 4, then 1, and leaves two bits for the next code.
  const int code = static_cast<int>(reader->bits & ((1u << width) - 1));
  reader->bits >>= width;
  reader->bit_count -= width;
  return code;
}

// Where the decoded pixels go: rows in file order, mapped to their places
// by the four interlace passes.
struct PixelWriter {
  uint8_t* pixels;
  uint32_t width;
  uint32_t height;
  bool interlaced;
  uint32_t x;
  uint32_t row;   // the row now written (its place in the picture)
  int pass;       // interlace pass 0-3
  uint64_t written;
  uint64_t total;
};

void next_row(PixelWriter* writer) {
  if (!writer->interlaced) {
    ++writer->row;
    return;
  }
  static constexpr uint32_t pass_start[4] = {0, 4, 2, 1};
  static constexpr uint32_t pass_step[4] = {8, 8, 4, 2};
  writer->row += pass_step[writer->pass];
  // A loop, since a low picture can have no rows in a pass: height 3 gives rows 0, 2, 1, skipping
  // the pass that starts at row 4. Height 8 gives 0, 4, 2, 6, 1, 3, 5, 7.
  while (writer->row >= writer->height && writer->pass < 3) {
    ++writer->pass;
    writer->row = pass_start[writer->pass];
  }
}

void put_pixel(PixelWriter* writer, uint8_t index) {
  // This test also keeps writes inside the buffer, because `row` has moved past the picture once
  // the last pixel is written.
  if (writer->written == writer->total) return;  // data beyond the last pixel is ignored
  writer->pixels[size_t{writer->row} * writer->width + writer->x] = index;
  ++writer->written;
  if (++writer->x == writer->width) {
    writer->x = 0;
    next_row(writer);
  }
}

// Each string is stored as the code of its beginning plus one last pixel. A prefix is always a
// lower code than its entry, so chains end and the stack cannot overflow.
struct LzwTable {
  uint16_t prefix[lzw_table_size];
  uint8_t suffix[lzw_table_size];
  uint8_t first[lzw_table_size];  // first pixel of each code's string
  uint8_t stack[lzw_table_size];
};

// Puts the string of `code` out; 0 when a pixel does not fit a byte.
int put_string(LzwTable* table, int code, int clear, PixelWriter* writer) {
  int depth = 0;
  // The chain yields pixels from last to first, so they are stacked and put out in reverse. Codes
  // below `clear` stand for themselves and end the chain.
  while (code > clear) {
    table->stack[depth++] = table->suffix[code];
    code = table->prefix[code];
  }
  // Possible only with a minimum code size of 9, where single-pixel codes run up to 511.
  if (code >= 256) return 0;
  put_pixel(writer, static_cast<uint8_t>(code));
  while (depth > 0) put_pixel(writer, table->stack[--depth]);
  return 1;
}

void put_rgb(uint8_t* out, const uint8_t* rgb) {
  // GIF tables hold red, green, blue; bitmap tables hold blue, green, red and a zero byte.
  out[0] = rgb[2];
  out[1] = rgb[1];
  out[2] = rgb[0];
  out[3] = 0;
}

constexpr size_t bitmap_headers_size = 14 + 40;

// A bitmap file header and information header (no compression, the
// colour-table size given by the bit depth).
void write_bitmap_headers(uint8_t* out, size_t size, size_t pixel_offset, uint32_t width, int32_t height,
                          uint16_t bits) {
  out[0] = 'B';
  out[1] = 'M';
  write_le32(out + 2, static_cast<uint32_t>(size));
  write_le32(out + 6, 0);
  write_le32(out + 10, static_cast<uint32_t>(pixel_offset));
  uint8_t* info = out + 14;
  // Clearing the header leaves the colour count at 0, which means the full table for the bit
  // depth. A negative height marks rows stored top-down.
  std::memset(info, 0, 40);
  write_le32(info, 40);
  write_le32(info + 4, width);
  write_le32(info + 8, static_cast<uint32_t>(height));
  write_le16(info + 12, 1);
  write_le16(info + 14, bits);
}

}  // namespace

int read_gif_screen(const uint8_t* gif, size_t size, GifScreen* screen) {
  if (gif == nullptr || size < screen_descriptor_end) return 0;
  // The version characters are not checked.
  if (gif[0] != 'G' || gif[1] != 'I' || gif[2] != 'F') return 0;
  const uint8_t packed = gif[10];
  screen->width = read_le16(gif + 6);
  screen->height = read_le16(gif + 8);
  screen->background_index = gif[11];
  screen->global_table = nullptr;
  screen->global_colours = 0;
  size_t position = screen_descriptor_end;
  if ((packed & table_flag) != 0) {
    // The three size bits give 2 to 256 colours: 0 means 2, 7 means 256, at three bytes each.
    const uint32_t colours = 2u << (packed & 7);
    if (size - position < colours * 3) return 0;
    screen->global_table = gif + position;
    screen->global_colours = colours;
    position += colours * 3;
  }
  screen->blocks = position;
  return 1;
}

// Looks only at the extensions before the first image and does not count frames. An application
// extension directly after the screen part is enough whatever its name; later ones must be
// "NETSCAPE2.0".
int gif_is_animated(const uint8_t* gif, size_t size, const GifScreen& screen) {
  size_t position = screen.blocks;
  if (size - position >= 3 && gif[position] == extension_introducer && gif[position + 1] == application_label &&
      gif[position + 2] == application_block_size)
    return 1;
  while (size - position >= 2 && gif[position] == extension_introducer) {
    if (is_netscape_extension(gif, size, position)) return 1;
    position = skip_sub_blocks(gif, size, position + 2);
    if (position == 0) return 0;
  }
  return 0;
}

// Collects the extensions in front of an image, then the image's own descriptor. Passing
// `frame->next` as the next `position` walks through the file until the trailer. On a trailer or a
// failure the image fields may be unset, so only gif_frame_read makes the frame usable for
// decoding.
GifFrameResult read_gif_frame(const uint8_t* gif, size_t size, size_t position, const GifScreen& screen,
                              GifFrame* frame) {
  frame->transparent_index = -1;
  frame->disposal = 0;
  frame->delay = 0;
  frame->loop_count = -1;
  frame->group_start = position;
  while (position < size && gif[position] == extension_introducer) {
    if (size - position < 2) return gif_frame_failed;
    // With several graphic control extensions before one image, a later complete one overrides the
    // earlier.
    if (gif[position + 1] == graphic_control_label) read_graphic_control(gif, size, position, frame);
    if (is_netscape_extension(gif, size, position)) {
      const int32_t loops = netscape_loop_count(gif, size, position);
      if (loops >= 0) frame->loop_count = loops;
    }
    // The 2 steps over the introducer and the label; unknown extensions are skipped the same way.
    position = skip_sub_blocks(gif, size, position + 2);
    if (position == 0) return gif_frame_failed;
  }
  if (position >= size) return gif_frame_failed;
  if (gif[position] == trailer) return gif_trailer;
  if (gif[position] != image_introducer || size - position < image_descriptor_size) return gif_frame_failed;
  const uint8_t* descriptor = gif + position;
  frame->left = read_le16(descriptor + 1);
  frame->top = read_le16(descriptor + 3);
  frame->width = read_le16(descriptor + 5);
  frame->height = read_le16(descriptor + 7);
  const uint8_t packed = descriptor[9];
  frame->interlaced = (packed & interlace_flag) != 0;
  if (frame->width == 0 || frame->height == 0) return gif_frame_failed;
  position += image_descriptor_size;
  frame->colour_table = screen.global_table;
  frame->colours = screen.global_colours;
  // A local table replaces the global one for this frame. With neither, the table stays null with
  // 0 colours.
  if ((packed & table_flag) != 0) {
    const uint32_t colours = 2u << (packed & 7);
    if (size - position < colours * 3) return gif_frame_failed;
    frame->colour_table = gif + position;
    frame->colours = colours;
    position += colours * 3;
  }
  if (position >= size) return gif_frame_failed;
  // `data` is the offset of the minimum code size byte; the sub-blocks start one byte later.
  frame->data = position;
  frame->next = skip_sub_blocks(gif, size, position + 1);
  if (frame->next == 0) return gif_frame_failed;
  return gif_frame_read;
}

// Expands the LZW codes into `pixels`, which must hold width * height bytes. Each code puts out a
// known string and, except right after a clear, defines a new one: the previous string plus the
// first pixel of the current one. A return of 0 can leave the buffer partly written.
int decode_gif_pixels(const uint8_t* gif, size_t size, const GifFrame& frame, uint8_t* pixels) {
  if (frame.data >= size) return 0;
  const int minimum = gif[frame.data];
  // The upper limit keeps the starting width at 10 bits or less and the single-pixel codes well
  // inside the table.
  if (minimum < 2 || minimum > 9) return 0;
  const int clear = 1 << minimum;
  const int end = clear + 1;

  CodeReader reader = {gif, size, frame.data + 1, frame.data + 1, 0, 0, false};
  PixelWriter writer = {pixels, frame.width, frame.height, frame.interlaced, 0, 0, 0, 0,
                        uint64_t{frame.width} * frame.height};
  LzwTable table;
  int width = minimum + 1;
  int next = clear + 2;
  int previous = -1;
  // Stopping at the last pixel means that a missing end code does no harm.
  while (writer.written < writer.total) {
    const int code = read_code(&reader, width);
    if (code < 0 || code == end) break;
    if (code == clear) {
      width = minimum + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    // After a clear there is no previous string to extend, so this code must be a single pixel and
    // adds no entry.
    if (previous < 0) {
      if (code > clear || code >= 256) return 0;
      put_pixel(&writer, static_cast<uint8_t>(code));
      previous = code;
      continue;
    }
    // The highest valid code is the entry about to be defined. Anything above it would read table
    // entries that were never filled, and a full table has no such pending entry.
    if (code > next || (code == next && next == lzw_table_size)) return 0;
    const uint8_t previous_first = previous < clear ? static_cast<uint8_t>(previous) : table.first[previous];
    uint8_t first;
    // With minimum size 2, `clear` is 4 and the first free code is 6. The codes 4, 1, 6 use 6
    // before it exists: it means pixel 1 followed by 1 again, and the entry is added below.
    if (code == next) {
      // The string of the previous code and its own first pixel.
      first = previous_first;
      if (!put_string(&table, previous, clear, &writer)) return 0;
      put_pixel(&writer, first);
    } else {
      first = code < clear ? static_cast<uint8_t>(code) : table.first[code];
      if (!put_string(&table, code, clear, &writer)) return 0;
    }
    // Once the table is full, decoding goes on with the existing strings until a clear code.
    if (next < lzw_table_size) {
      table.prefix[next] = static_cast<uint16_t>(previous);
      table.suffix[next] = first;
      table.first[next] = previous_first;
      ++next;
      // The width must grow at the same moment as in the encoder: with 3-bit codes, defining code
      // 7 makes `next` 8 and the following code is read with 4 bits. At 12 bits it stays.
      if (next == (1 << width) && width < lzw_widest_code) ++width;
    }
    previous = code;
  }
  // Data that ends early counts as failure.
  return writer.written == writer.total;
}

uint16_t gif_still_bits(uint32_t colours) {
  if (colours <= 2) return 1;
  // Bitmaps have no common 2-bit depth, so 3 or 4 colours already take 4 bits.
  if (colours <= 16) return 4;
  return 8;
}

size_t gif_still_size(uint32_t width, uint32_t height, uint16_t bits) {
  // Rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits and take 8 bytes.
  const size_t row_size = ((size_t{width} * bits + 31) / 32) * 4;
  return gif_still_header_size + row_size * height;
}

uint8_t* gif_still_row(uint8_t* still, uint32_t width, uint32_t height, uint16_t bits, uint32_t row) {
  const size_t row_size = ((size_t{width} * bits + 31) / 32) * 4;
  // Rows are stored bottom-up, so row 0 of the picture is the last one in memory.
  return still + gif_still_header_size + row_size * (height - 1 - row);
}

// Writes a whole bitmap file image into `out`, which must hold gif_still_size bytes for the same
// width, height and bits. Frame offset and transparency are not considered.
void write_gif_still(const GifFrame& frame, const uint8_t* pixels, uint16_t bits, uint8_t* out) {
  const uint32_t width = frame.width;
  const uint32_t height = frame.height;
  const size_t size = gif_still_size(width, height, bits);
  // The clearing is needed, not just tidy: 1-bit and 4-bit pixels are ORed into their bytes, and
  // padding and unused colours stay 0.
  std::memset(out, 0, size);
  write_bitmap_headers(out, size, gif_still_header_size, width, static_cast<int32_t>(height), bits);
  uint8_t* table = out + bitmap_headers_size;
  for (uint32_t i = 0; i < frame.colours && i < 256; ++i) put_rgb(table + i * 4, frame.colour_table + i * 3);
  // Indexes too large for the depth lose their high bits, so they cannot spill into neighbouring
  // pixels: at 4 bits, 17 becomes 1.
  const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = gif_still_row(out, width, height, bits, y);
    const uint8_t* source = pixels + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t value = source[x] & mask;
      // The leftmost pixel takes the highest bits: at 4 bits pixel 0 is the high nibble, at 1 bit
      // it is bit 7.
      if (bits == 8) row[x] = value;
      else if (bits == 4) row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? value << 4 : value);
      else row[x / 8] |= static_cast<uint8_t>(value << (7 - x % 8));
    }
  }
}

// The negative height makes the rows top-down, matching the order in which the canvas functions
// address them. 32-bit rows need no padding.
void write_gif_canvas_header(uint32_t width, uint32_t height, uint8_t* out) {
  write_bitmap_headers(out, gif_canvas_header_size + size_t{width} * height * 4, gif_canvas_header_size, width,
                       -static_cast<int32_t>(height), 32);
}

uint32_t gif_colour(const GifFrame& frame, uint32_t index) {
  // An index outside the table gives black instead of reading past it.
  if (index >= frame.colours || frame.colour_table == nullptr) return 0;
  const uint8_t* rgb = frame.colour_table + index * 3;
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

void compose_gif_frame(const GifFrame& frame, const uint8_t* pixels, int32_t dx, int32_t dy, GifCanvas* canvas) {
  for (uint32_t y = 0; y < frame.height; ++y) {
    // The offsets may be negative, so positions are computed in signed 64 bits and pixels off the
    // canvas are skipped.
    const int64_t canvas_y = int64_t{frame.top} + dy + y;
    if (canvas_y < 0 || canvas_y >= canvas->height) continue;
    for (uint32_t x = 0; x < frame.width; ++x) {
      const int64_t canvas_x = int64_t{frame.left} + dx + x;
      if (canvas_x < 0 || canvas_x >= canvas->width) continue;
      const uint8_t index = pixels[size_t{y} * frame.width + x];
      // Transparent pixels keep what earlier frames left on the canvas.
      if (index == frame.transparent_index) continue;
      write_le32(canvas->pixels + (static_cast<size_t>(canvas_y) * canvas->width + static_cast<size_t>(canvas_x)) * 4,
                 gif_colour(frame, index));
    }
  }
}

void fill_gif_canvas(GifCanvas* canvas, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                     uint32_t colour) {
  // The 64-bit sums cannot wrap, so an oversized rectangle is simply cut at the canvas edges.
  for (uint64_t y = top; y < uint64_t{top} + height && y < canvas->height; ++y)
    for (uint64_t x = left; x < uint64_t{left} + width && x < canvas->width; ++x)
      write_le32(canvas->pixels + (y * canvas->width + x) * 4, colour);
}

// Separates the canvas into two pictures of its size: clear pixels get colour 0 and coverage 0,
// others their colour and full coverage. The zero colour matters, because blend_over_backdrop adds
// colours without scaling them.
void split_gif_canvas(const GifCanvas& canvas, uint8_t* colours, uint8_t* coverage) {
  const size_t count = size_t{canvas.width} * canvas.height;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pixel = read_le32(canvas.pixels + i * 4);
    const bool clear = pixel == gif_canvas_clear;
    write_le32(colours + i * 4, clear ? 0 : pixel);
    write_le32(coverage + i * 4, clear ? 0 : 0x00FFFFFF);
  }
}

void blend_over_backdrop(uint8_t* colours, const uint8_t* coverage, const uint8_t* backdrop, size_t pixels) {
  for (size_t i = 0; i < pixels * 4; ++i) {
    if (i % 4 == 3) continue;
    // Each channel has its own coverage, and `colours` must already be scaled by it. Colour 50
    // with coverage 128 over backdrop 200 gives 50 + (200 * 127 + 127) / 255 = 150. Adding 127
    // rounds to nearest, and the cap below catches sums above 255.
    const uint32_t value = colours[i] + (backdrop[i] * (255u - coverage[i]) + 127) / 255;
    colours[i] = static_cast<uint8_t>(value > 255 ? 255 : value);
  }
}
