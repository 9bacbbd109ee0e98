/*
 * Tests the GIF reader with corpus files and with GIFs encoded here. Reading starts with the
 * screen, which gives the offset of the first block; each frame is read from such an offset, its
 * pixels are decoded to colour indexes, and the frame gives the offset of the next one. The
 * indexes then go either into a packed still bitmap or onto a canvas shared by the frames of an
 * animation. Both results are also passed through the bitmap reader, as they must be valid bitmap
 * images. The last test covers splitting a canvas into colour and coverage and blending it over a
 * backdrop.
 */
#include "ui/gif_image.h"

#include "tests/portable/file_bytes.h"
#include "ui/bitmap_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string corpus = std::string(PENDREL_CORPUS_DIR) + "/img/";

// LSB-first codes into data sub-blocks of at most 255 bytes.
struct CodeWriter {
  Bytes bytes;
  uint32_t bits = 0;
  int count = 0;
  void put(int code, int width) {
    // New codes go above the bits still waiting. At most 7 bits wait between calls, so a 12-bit
    // code fits easily. Codes 4, 0 and 6 of 3 bits make 0x184: the byte 0x84 goes out and one bit
    // stays.
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  // Call this once, after the last code: the waiting bits are not reset, so a second call would
  // add the final partial byte again. The unused high bits of that byte are zero.
  Bytes sub_blocks() {
    if (count > 0) bytes.push_back(static_cast<uint8_t>(bits));
    Bytes out;
    for (size_t i = 0; i < bytes.size(); i += 255) {
      const size_t n = std::min<size_t>(255, bytes.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
    }
    // A sub-block of length 0 ends the data.
    out.push_back(0);
    return out;
  }
};

// LZW data of `pixels` that uses literal codes only, with the code width
// growing as a decoder's table grows, and a clear code before the table
// is full.
Bytes literal_lzw(const Bytes& pixels, int minimum) {
  const int clear = 1 << minimum;
  CodeWriter writer;
  int width = minimum + 1;
  // The codes after the literals are clear and end, so the first free table entry is clear + 2.
  int next = clear + 2;
  bool first = true;
  writer.put(clear, width);
  for (uint8_t p : pixels) {
    writer.put(p, width);
    // A decoder adds an entry from a code and the one before it, so the first code after a clear
    // adds nothing and must not be counted.
    if (first) {
      first = false;
      continue;
    }
    ++next;
    // The width has to grow at the same code as in the decoder, or every later code is misread. At
    // minimum size 2 the count starts at 6 and the third pixel brings it to 8, so the code after
    // that pixel is 4 bits wide.
    if (next == (1 << width) && width < 12) ++width;
    if (next == 4095) {
      // The clear code is still written at the old width; only what follows it starts again at the
      // smallest one.
      writer.put(clear, width);
      width = minimum + 1;
      next = clear + 2;
      first = true;
    }
  }
  writer.put(clear + 1, width);
  Bytes out = {static_cast<uint8_t>(minimum)};
  Bytes blocks = writer.sub_blocks();
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

// A GIF of one image with a global table of `colours` grey entries.
Bytes make_gif(uint16_t width, uint16_t height, int colour_bits, const Bytes& lzw, const Bytes& before_image = {}) {
  // The header and screen description are 13 bytes. The flag byte marks a global table, with its
  // size stored as the number of colour bits less one.
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
               static_cast<uint8_t>(0x80 | (colour_bits - 1)), 0, 0};
  // Entry i is the grey i, so an index and its colour are easy to compare.
  for (int i = 0; i < (1 << colour_bits); ++i)
    for (int c = 0; c < 3; ++c) gif.push_back(static_cast<uint8_t>(i));
  gif.insert(gif.end(), before_image.begin(), before_image.end());
  // The image lies at 0, 0 and its zero flag byte means no local table and no interlacing.
  const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0};
  gif.insert(gif.end(), descriptor, descriptor + sizeof(descriptor));
  gif.insert(gif.end(), lzw.begin(), lzw.end());
  gif.push_back(0x3B);
  return gif;
}

// The first frame of a GIF, read and decoded; empty on failure.
Bytes decode_first(const Bytes& gif, GifFrame* frame) {
  GifScreen screen;
  if (!read_gif_screen(gif.data(), gif.size(), &screen)) return {};
  if (read_gif_frame(gif.data(), gif.size(), screen.blocks, screen, frame) != gif_frame_read) return {};
  // Decoding has to write every pixel; a gap keeps the filler 0xEE.
  Bytes pixels(size_t{frame->width} * frame->height, 0xEE);
  if (!decode_gif_pixels(gif.data(), gif.size(), *frame, pixels.data())) return {};
  return pixels;
}

// A frame's pixels as RGBA rows, alpha 0 for the transparent index.
Bytes rgba_of(const GifFrame& frame, const Bytes& pixels) {
  Bytes out;
  for (uint8_t index : pixels) {
    const uint32_t colour = gif_colour(frame, index);
    out.push_back(static_cast<uint8_t>(colour >> 16));
    out.push_back(static_cast<uint8_t>(colour >> 8));
    out.push_back(static_cast<uint8_t>(colour));
    // A frame without transparency has index -1, which no byte equals, so its pixels are opaque.
    out.push_back(index == frame.transparent_index ? 0 : 255);
  }
  return out;
}

// Where two RGBA pictures differ first, compared where `expected` is opaque
// (and in alpha where `alpha` is set); -1 when they agree.
long first_difference(const Bytes& got, const Bytes& expected, bool alpha) {
  if (got.size() != expected.size()) return 0;
  for (size_t i = 0; i < got.size(); i += 4) {
    if (alpha && got[i + 3] != expected[i + 3]) return static_cast<long>(i / 4);
    // The colour under a fully transparent pixel carries no meaning, so decoders may differ there.
    if (expected[i + 3] == 0) continue;
    if (std::memcmp(&got[i], &expected[i], 3) != 0) return static_cast<long>(i / 4);
  }
  return -1;
}

TEST(GifImage, StillsAgreeWithTheCorpus) {
  const char* stills[] = {"still-2c", "still-4c", "still-16c", "still-256c", "still-interlaced", "still-transparent"};
  for (const char* name : stills) {
    Bytes gif, expected;
    if (!read_file(corpus + name + ".gif", &gif)) GTEST_SKIP() << "corpus not found at " << corpus;
    ASSERT_TRUE(read_file(corpus + "expected/" + name + ".rgba", &expected)) << name;
    GifScreen screen;
    ASSERT_TRUE(read_gif_screen(gif.data(), gif.size(), &screen)) << name;
    // A transparent or interlaced still must not be taken for an animation either.
    EXPECT_FALSE(gif_is_animated(gif.data(), gif.size(), screen)) << name;
    GifFrame frame;
    const Bytes pixels = decode_first(gif, &frame);
    ASSERT_FALSE(pixels.empty()) << name;
    EXPECT_EQ(first_difference(rgba_of(frame, pixels), expected, true), -1) << name;
  }
}

TEST(GifImage, StillPictureDepthFollowsTheColourTable) {
  struct Case {
    const char* name;
    uint16_t bits;
  };
  // still-4c uses two of its table's colours, and its table has two entries.
  const Case cases[] = {{"still-2c", 1}, {"still-4c", 1}, {"still-16c", 4}, {"still-256c", 8}};
  for (const Case& c : cases) {
    Bytes gif;
    if (!read_file(corpus + c.name + ".gif", &gif)) GTEST_SKIP() << "corpus not found at " << corpus;
    GifFrame frame;
    const Bytes pixels = decode_first(gif, &frame);
    ASSERT_FALSE(pixels.empty()) << c.name;
    // The depth comes from the size of the table, not from the colours in use. The depths expected
    // here are 1, 4 and 8.
    const uint16_t bits = gif_still_bits(frame.colours);
    EXPECT_EQ(bits, c.bits) << c.name;
    Bytes still(gif_still_size(frame.width, frame.height, bits));
    write_gif_still(frame, pixels.data(), bits, still.data());
    // Every pixel read back from the packed rows is the decoded index.
    for (uint32_t y = 0; y < frame.height; ++y) {
      const uint8_t* row = gif_still_row(still.data(), frame.width, frame.height, bits, y);
      for (uint32_t x = 0; x < frame.width; ++x) {
        // Undoes the packing: at 4 bits an even x is in the high half, and at 1 bit x = 0 is bit
        // 7.
        const int shift = bits == 8 ? 0 : bits == 4 ? (x % 2 == 0 ? 4 : 0) : 7 - static_cast<int>(x % 8);
        const uint8_t value = static_cast<uint8_t>((row[x * bits / 8] >> shift) & ((1 << bits) - 1));
        ASSERT_EQ(value, pixels[y * frame.width + x]) << c.name << " at " << x << "," << y;
      }
    }
    // A bitmap file image the stub's bitmap check takes, its colours from the GIF's table.
    BitmapImageView view;
    ASSERT_TRUE(read_bitmap_image(still.data(), still.size(), &view)) << c.name;
    EXPECT_EQ(view.bits_per_pixel, bits);
    EXPECT_EQ(view.width, frame.width);
    // The positive height means rows stored bottom-up, while gif_still_row takes y from the top,
    // as the decoded pixels do.
    EXPECT_EQ(view.height, frame.height);
    EXPECT_EQ(view.pixels, still.data() + gif_still_header_size);
    // The table follows the 40-byte header with blue first, so red is the third byte of an entry.
    EXPECT_EQ(view.info[40 + 2], static_cast<uint8_t>(gif_colour(frame, 0) >> 16));  // red of entry 0
  }
}

// The animation as the stub composes it: each frame over the canvas, after
// the previous frame's disposal (2: its rectangle in the background
// colour; 3: the canvas as it was before that frame).
std::vector<Bytes> compose_animation(const Bytes& gif, uint32_t background, std::vector<GifFrame>* frames) {
  GifScreen screen;
  if (!read_gif_screen(gif.data(), gif.size(), &screen)) return {};
  Bytes canvas_pixels(size_t{screen.width} * screen.height * 4, 0);
  GifCanvas canvas = {canvas_pixels.data(), screen.width, screen.height};
  fill_gif_canvas(&canvas, 0, 0, screen.width, screen.height, background);
  Bytes saved = canvas_pixels;
  std::vector<Bytes> out;
  size_t position = screen.blocks;
  GifFrame previous = {};
  bool have_previous = false;
  for (;;) {
    GifFrame frame;
    const GifFrameResult result = read_gif_frame(gif.data(), gif.size(), position, screen, &frame);
    if (result != gif_frame_read) break;
    // A frame's disposal is carried out only when the next frame has been read, so the last
    // picture stays on the canvas.
    if (have_previous && previous.disposal == 2)
      fill_gif_canvas(&canvas, previous.left, previous.top, previous.width, previous.height, background);
    // The canvas holds a pointer into this vector, so the assignment relies on both vectors having
    // the same size and the storage staying in place.
    if (have_previous && previous.disposal == 3) canvas_pixels = saved;
    // Taken after the disposal and before drawing; saved any later, it would contain the frame
    // that disposal 3 has to remove.
    saved = canvas_pixels;
    Bytes pixels(size_t{frame.width} * frame.height);
    if (!decode_gif_pixels(gif.data(), gif.size(), frame, pixels.data())) return {};
    compose_gif_frame(frame, pixels.data(), 0, 0, &canvas);
    Bytes rgba;
    // Canvas pixels are blue, green, red and a spare byte, so the colours are swapped and the
    // alpha is set to opaque.
    for (size_t i = 0; i < canvas_pixels.size(); i += 4)
      rgba.insert(rgba.end(), {canvas_pixels[i + 2], canvas_pixels[i + 1], canvas_pixels[i], 255});
    out.push_back(rgba);
    frames->push_back(frame);
    previous = frame;
    have_previous = true;
    position = frame.next;
  }
  return out;
}

TEST(GifImage, AnimationsAgreeWithTheCorpus) {
  struct Case {
    const char* name;
    std::vector<int> delays;
    std::vector<int> disposals;
  };
  const Case cases[] = {{"anim-3frames", {10, 20, 30}, {1, 2, 3}},
                        {"anim-netscape-first", {15, 15, 15}, {1, 2, 3}},
                        {"anim-optimized", {25, 25, 25}, {1, 1, 1}}};
  for (const Case& c : cases) {
    Bytes gif, coalesced, first;
    if (!read_file(corpus + c.name + ".gif", &gif)) GTEST_SKIP() << "corpus not found at " << corpus;
    ASSERT_TRUE(read_file(corpus + "expected/" + c.name + "-coalesced.rgba", &coalesced));
    ASSERT_TRUE(read_file(corpus + "expected/" + c.name + "-first.rgba", &first));
    GifScreen screen;
    ASSERT_TRUE(read_gif_screen(gif.data(), gif.size(), &screen));
    EXPECT_TRUE(gif_is_animated(gif.data(), gif.size(), screen)) << c.name;

    GifFrame frame;
    const Bytes pixels = decode_first(gif, &frame);
    ASSERT_FALSE(pixels.empty()) << c.name;
    // Alpha is left out here and below, so only the colours of the opaque expected pixels count.
    EXPECT_EQ(first_difference(rgba_of(frame, pixels), first, false), -1) << c.name;

    // Where the other decoder's frames are transparent after a disposal
    // to the background, the stub's show the GIF's background colour.
    std::vector<GifFrame> frames;
    const std::vector<Bytes> composed = compose_animation(gif, 0x123456, &frames);
    ASSERT_EQ(composed.size(), c.delays.size()) << c.name;
    // The expected file holds full-screen frames one after another, so frame f starts at f times
    // this size.
    const size_t frame_bytes = size_t{screen.width} * screen.height * 4;
    for (size_t f = 0; f < composed.size(); ++f) {
      const Bytes expected(coalesced.begin() + static_cast<long>(f * frame_bytes),
                           coalesced.begin() + static_cast<long>((f + 1) * frame_bytes));
      EXPECT_EQ(first_difference(composed[f], expected, false), -1) << c.name << " frame " << f;
      EXPECT_EQ(frames[f].delay, c.delays[f]) << c.name << " frame " << f;
      // ImageMagick calls disposal 0 "Undefined" and 1 "None"; the encoders here write 1.
      EXPECT_EQ(frames[f].disposal, c.disposals[f]) << c.name << " frame " << f;
    }
    EXPECT_EQ(frames[0].loop_count == 0 || frames[0].loop_count == -1, true) << c.name;
  }
}

TEST(GifImage, EveryMinimumCodeSizeAndWideCodes) {
  for (int minimum = 2; minimum <= 9; ++minimum) {
    // A table has at most 256 colours, so at minimum size 9 the pixels use 8 bits while the codes
    // start at 10.
    const int colour_bits = minimum > 8 ? 8 : minimum;
    Bytes pixels;
    // The 5917 pixels are more than one code table can take, so at each minimum size the data
    // reaches 12-bit codes and a clear in the middle.
    for (int i = 0; i < 97 * 61; ++i) pixels.push_back(static_cast<uint8_t>((i * 7 + i / 97) % (1 << colour_bits)));
    const Bytes gif = make_gif(97, 61, colour_bits, literal_lzw(pixels, minimum));
    GifFrame frame;
    EXPECT_EQ(decode_first(gif, &frame), pixels) << "minimum code size " << minimum;
  }
}

TEST(GifImage, RepeatedStringsUseTheTable) {
  // Codes of a real LZW encoder: "0 0 0 0 0 0" at minimum size 2 is clear,
  // 0, 6 (the string 0 0, defined by the code itself), 7 (0 0 0), end.
  CodeWriter writer;
  writer.put(4, 3);
  writer.put(0, 3);
  writer.put(6, 3);
  writer.put(7, 3);
  // Five codes of 3 bits fill 15 bits, and the last bit of the second byte is zero. The end code
  // therefore reads as 5 at a width of 4 as well.
  writer.put(5, 3);
  Bytes lzw = {2};
  const Bytes blocks = writer.sub_blocks();
  lzw.insert(lzw.end(), blocks.begin(), blocks.end());
  GifFrame frame;
  EXPECT_EQ(decode_first(make_gif(3, 2, 2, lzw), &frame), Bytes(6, 0));
}

TEST(GifImage, HostilePicturesAreRefused) {
  Bytes pixels(16 * 8);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4);
  const Bytes sound = make_gif(16, 8, 2, literal_lzw(pixels, 2));
  GifFrame frame;
  // The undamaged picture must decode first, or the refusals below would prove nothing.
  ASSERT_EQ(decode_first(sound, &frame), pixels);
  // 13 bytes of header and four table entries of 3 bytes put the descriptor at 25. Within it the
  // width is at 5, the height at 7 and the flags at 9; the minimum code size follows at 10, a
  // sub-block length at 11 and the first codes at 12.
  const size_t image = 13 + 12;  // the image descriptor
  struct Damage {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
    size_t cut;  // keep only this many bytes (0: all)
  };
  // The flag byte 0x87 claims 256 entries or 768 bytes, more than the file has. In 0x3C the low
  // three bits are the clear code 4 and the next three are 7, no literal. A height of 60 asks for
  // 960 pixels where the data has 128.
  const Damage damages[] = {
      {"no signature", 0, {'X'}, 0},
      {"global table past the end", 10, {0x87}, 0},
      {"zero width", image + 5, {0, 0}, 0},
      {"zero height", image + 7, {0, 0}, 0},
      {"local table past the end", image + 9, {0x87}, 0},
      {"minimum code size 1", image + 10, {1}, 0},
      {"minimum code size 10", image + 10, {10}, 0},
      {"first code not a literal", image + 12, {0x3C}, 0},
      {"a code past the table", image + 12, {0x04, 0x1F}, 0},
      {"unknown block", image, {0x77}, 0},
      {"truncated in the data", 0, {}, image + 16},
      {"truncated before the data", 0, {}, image + 10},
      {"taller than the data", image + 7, {60, 0}, 0},
  };
  for (const Damage& d : damages) {
    Bytes gif = sound;
    // Bytes are overwritten in place, so the offsets of everything behind them stay the same.
    std::copy(d.bytes.begin(), d.bytes.end(), gif.begin() + static_cast<long>(d.at));
    if (d.cut != 0) gif.resize(d.cut);
    EXPECT_TRUE(decode_first(gif, &frame).empty()) << d.name;
  }
}

TEST(GifImage, TheLoopingExtensionAnimatesWhereverItComesBeforeTheImage) {
  const Bytes netscape = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0};
  const Bytes other_application = {0x21, 0xFF, 11, 'I', 'm', 'a', 'g', 'e', 'M', 'a', 'g', 'i', 'c', 'k', 1, 'x', 0};
  // The flags 0x08 hold disposal 2 in bits 2 to 4 and leave the transparency bit clear. The index
  // 2 stored at the end must therefore be ignored, and the frame reports -1.
  const Bytes control = {0x21, 0xF9, 4, 0x08, 7, 0, 2, 0};
  const Bytes comment = {0x21, 0xFE, 2, 'h', 'i', 0};
  struct Case {
    const char* name;
    std::vector<Bytes> blocks;
    bool animated;
  };
  // The order decides: an application extension as the very first block counts as animation
  // whatever its name, but behind another block only the looping extension does.
  const Case cases[] = {
      {"looping extension first", {netscape, control}, true},
      {"after the graphic control extension", {control, netscape}, true},
      {"after a comment", {comment, control, netscape}, true},
      {"any application extension first", {other_application, control}, true},
      {"another application extension later", {control, other_application}, false},
      {"no extension", {}, false},
      {"graphic control only", {control}, false},
  };
  const Bytes lzw = literal_lzw(Bytes(4, 1), 2);
  for (const Case& c : cases) {
    Bytes before;
    for (const Bytes& b : c.blocks) before.insert(before.end(), b.begin(), b.end());
    const Bytes gif = make_gif(2, 2, 2, lzw, before);
    GifScreen screen;
    ASSERT_TRUE(read_gif_screen(gif.data(), gif.size(), &screen));
    EXPECT_EQ(gif_is_animated(gif.data(), gif.size(), screen), c.animated ? 1 : 0) << c.name;
    GifFrame frame;
    ASSERT_EQ(decode_first(gif, &frame), Bytes(4, 1)) << c.name;
    // True for the rows that contain the control block: in this table it is either the first block
    // or one of several.
    const bool with_control = !c.blocks.empty() && (c.blocks[0] == control || c.blocks.size() > 1);
    if (with_control) {
      EXPECT_EQ(frame.delay, 7) << c.name;
      EXPECT_EQ(frame.disposal, 2) << c.name;
      EXPECT_EQ(frame.transparent_index, -1) << c.name;
    }
  }
}

TEST(GifImage, ComposingKeepsTheCanvasUnderTransparentPixelsAndOutsideIt) {
  // A 3 x 2 frame with transparent index 1 at (2, 1) of a 4 x 2 canvas.
  const uint8_t table[] = {10, 20, 30, 0, 0, 0, 200, 100, 50};
  GifFrame frame = {};
  frame.left = 2;
  frame.top = 1;
  frame.width = 3;
  frame.height = 2;
  frame.colour_table = table;
  frame.colours = 3;
  frame.transparent_index = 1;
  // Only the first pixel lands on the canvas, at (2, 1). The second is transparent, the third lies
  // past the right edge, and the second row is below the canvas.
  const uint8_t pixels[] = {0, 1, 2, 2, 2, 2};
  Bytes canvas_pixels(4 * 2 * 4, 0xAA);
  GifCanvas canvas = {canvas_pixels.data(), 4, 2};
  compose_gif_frame(frame, pixels, 0, 0, &canvas);
  Bytes expected(4 * 2 * 4, 0xAA);
  const uint8_t first[] = {30, 20, 10, 0};  // blue, green, red, 0
  // Row 1, column 2 of a canvas 4 pixels wide is pixel 6, so byte 24.
  std::memcpy(&expected[(1 * 4 + 2) * 4], first, 4);
  EXPECT_EQ(canvas_pixels, expected);
  // The rectangle reaches far outside and is clipped to column 3 in both rows. The checks below
  // find blue 3 and red 1 there, and the pixel at (2, 1) untouched.
  fill_gif_canvas(&canvas, 3, 0, 100, 100, 0x00010203);
  // The canvas rows are not copied in; the reader's check needs just the header and enough bytes
  // behind it.
  Bytes image(gif_canvas_header_size + canvas_pixels.size());
  write_gif_canvas_header(4, 2, image.data());
  BitmapImageView view;
  ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view));
  EXPECT_EQ(view.height, -2);  // rows top-down
  EXPECT_EQ(view.bits_per_pixel, 32);
  EXPECT_EQ(view.pixels, image.data() + gif_canvas_header_size);
  EXPECT_EQ(canvas_pixels[(0 * 4 + 3) * 4], 3);
  EXPECT_EQ(canvas_pixels[(1 * 4 + 3) * 4 + 2], 1);
  EXPECT_EQ(canvas_pixels[(1 * 4 + 2) * 4], 30);
}

// Drawn scaled, the canvas is split into premultiplied colours and their
// coverage; stretched, the two blend over the backdrop. A pixel half
// covered (as a smooth stretch leaves an edge) shows half of each.
TEST(GifImage, AScaledCanvasBlendsOverItsBackdrop) {
  Bytes canvas_pixels(3 * 4);
  GifCanvas canvas = {canvas_pixels.data(), 3, 1};
  // The fills overlap to the right, so the canvas ends up with one clear, one black and one
  // coloured pixel.
  fill_gif_canvas(&canvas, 0, 0, 3, 1, gif_canvas_clear);
  fill_gif_canvas(&canvas, 1, 0, 2, 1, 0x00000000);  // black is a colour, not the clear value
  fill_gif_canvas(&canvas, 2, 0, 1, 1, 0x00C86432);
  Bytes colours(canvas_pixels.size()), coverage(canvas_pixels.size());
  split_gif_canvas(canvas, colours.data(), coverage.data());
  EXPECT_EQ(colours, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0x64, 0xC8, 0}));
  // Coverage is what separates the first two pixels, as both have black in the colour part.
  EXPECT_EQ(coverage, (Bytes{0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0}));

  struct Case {
    uint8_t colour, coverage, backdrop, shown;
  };
  // The sum is rounded to the nearest value: 200 * 127 / 255 is 99.6 and counts as 100. In the
  // last row 255 + 245 is limited to 255.
  const Case cases[] = {
      {0, 0, 90, 90},      // clear: the backdrop
      {40, 255, 90, 40},   // covered: the colour
      {50, 128, 200, 150}, // half: 50 + 200 * 127 / 255
      {255, 10, 255, 255}, // never beyond white
  };
  for (const Case& c : cases) {
    uint8_t pixel[4] = {c.colour, c.colour, c.colour, 0};
    const uint8_t cover[4] = {c.coverage, c.coverage, c.coverage, 0};
    // The 7 in the fourth byte would appear in the result if blending touched that byte.
    const uint8_t under[4] = {c.backdrop, c.backdrop, c.backdrop, 7};
    blend_over_backdrop(pixel, cover, under, 1);
    EXPECT_EQ(pixel[0], c.shown) << int{c.colour} << " " << int{c.coverage};
    EXPECT_EQ(pixel[2], c.shown);
    EXPECT_EQ(pixel[3], 0);  // the fourth byte is left alone
  }
}

}  // namespace
