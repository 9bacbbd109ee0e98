/*
 * Builds bitmap files in memory, sound and damaged, and checks that the reader accepts or refuses
 * them before their pixels are used. An accepted image yields a view that points into the caller's
 * buffer, so the buffer has to outlive the view. Run-length pictures take one more step: the view
 * tells the size of the plain rows, and the expansion writes them into a buffer of that size. A
 * small independent pixel reader turns views into RGB, so that corpus files can be compared with
 * the output of another decoder.
 */
#include "ui/bitmap_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/portable/file_bytes.h"
#include "tests/portable/le_bytes.h"

namespace {

// A bitmap file image of width x height at `bits`, with `colours` table
// entries and zeroed rows.
std::vector<uint8_t> make_bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
  // Stored rows are padded to a multiple of four bytes: 49 pixels of 8 bits are 392 bits, which
  // rounds up to 13 words or 52 bytes.
  const uint32_t row = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  // A negative height marks rows stored from the top down, so its magnitude is the row count.
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  // The file header takes 14 bytes and the info header 40, and each colour table entry takes 4.
  const uint32_t offset = 14 + 40 + colours * 4;
  std::vector<uint8_t> image(offset + row * rows, 0);
  image[0] = 'B';
  image[1] = 'M';
  le_bytes::set32(image, 2, static_cast<uint32_t>(image.size()));
  le_bytes::set32(image, 10, offset);
  le_bytes::set32(image, 14, 40);
  le_bytes::set32(image, 18, static_cast<uint32_t>(width));
  le_bytes::set32(image, 22, static_cast<uint32_t>(height));
  le_bytes::set16(image, 26, 1);
  le_bytes::set16(image, 28, bits);
  le_bytes::set32(image, 46, bits <= 8 ? colours : 0);
  return image;
}

// A picture of width x height whose rows are the run-length data `rows`
// (RLE8 at 8 bits, RLE4 at 4).
std::vector<uint8_t> run_length_bitmap(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& rows) {
  const uint32_t colours = 1u << bits;
  std::vector<uint8_t> image = make_bitmap(width, height, bits, colours);
  // Drops the plain rows that make_bitmap added. The table keeps its size, so the pixel offset
  // already written stays right, while the file size has to be set again below.
  image.resize(14 + 40 + colours * 4);
  image.insert(image.end(), rows.begin(), rows.end());
  le_bytes::set32(image, 2, static_cast<uint32_t>(image.size()));
  // Compression 1 is RLE8 and 2 is RLE4.
  le_bytes::set32(image, 30, bits == 8 ? 1 : 2);
  // The stored image size is the exact length of the data; a later test raises it by one to step
  // past the file.
  le_bytes::set32(image, 34, static_cast<uint32_t>(rows.size()));
  return image;
}

TEST(BitmapImage, ReadsSoundImages) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
  };
  // The rows include a table shorter than the bit depth allows (16 colours at 8 bits), a top-down
  // picture (height -2), and depths with and without a table.
  const Case cases[] = {{49, 48, 8, 256}, {455, 59, 8, 16}, {8, 768, 24, 0}, {3, -2, 32, 0}, {1, 1, 1, 2}, {5, 5, 4, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = make_bitmap(c.width, c.height, c.bits, c.colours);
    BitmapImageView view;
    ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view)) << c.width << "x" << c.height;
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    EXPECT_EQ(view.colour_count, c.colours);
    // The info part covers the header and the table, so 16 colours give 40 + 64 = 104.
    EXPECT_EQ(view.info_size, 40 + c.colours * 4);
    EXPECT_EQ(view.pixels + view.pixels_size, image.data() + image.size());
  }
}

TEST(BitmapImage, RefusesWhatDoesNotFit) {
  const std::vector<uint8_t> sound = make_bitmap(10, 10, 8, 256);
  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
    int width;  // 4 or 2 bytes
  };
  // Each row spoils one field of a fresh copy. The most negative height has no positive
  // counterpart in 32 bits, and the huge width times 8 bits would wrap in 32-bit arithmetic.
  // Offset 54 is where the table starts, whereas sound pixels start at 54 + 1024 = 1078.
  const Damage damages[] = {
      {"no signature", 0, 0x4141, 2},      {"header past the end", 14, 0x10000, 4},
      {"zero width", 18, 0, 4},            {"zero height", 22, 0, 4},
      {"most negative height", 22, 0x80000000, 4},
      {"huge width", 18, 0x7FFFFFFF, 4},   {"negative width", 18, 0xFFFFFFF0, 4},
      {"odd bit depth", 28, 7, 2},         {"more colours than bits", 46, 257, 4},
      {"run-length rows", 30, 1, 4},       {"pixels before the table", 10, 54, 4},
      {"pixels past the end", 10, 0xFFFFFF00, 4},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> image = sound;
    if (d.width == 4) le_bytes::set32(image, d.at, d.value);
    else le_bytes::set16(image, d.at, d.value);
    BitmapImageView view;
    EXPECT_FALSE(read_bitmap_image(image.data(), image.size(), &view)) << d.name;
  }
  BitmapImageView view;
  // The image is 1198 bytes long, so the cuts run from 0 to 1164 and end in the colour table as
  // well as in the rows.
  for (size_t cut = 0; cut < sound.size(); cut += 97)
    EXPECT_FALSE(read_bitmap_image(sound.data(), cut, &view)) << "cut at " << cut;
  EXPECT_FALSE(read_bitmap_image(nullptr, 0, &view));
}

// A checked view's pixels as RGB rows from the top, read the way the
// system's bitmap drawing reads them.
std::vector<uint8_t> rgb_of(const BitmapImageView& v) {
  const uint32_t rows = static_cast<uint32_t>(v.height < 0 ? -v.height : v.height);
  const size_t row_size = ((static_cast<size_t>(v.width) * v.bits_per_pixel + 31) / 32) * 4;
  // Counted back from the end of the info part, so the table is found after a header of any size.
  const uint8_t* table = v.info + (v.info_size - v.colour_count * 4);
  const uint32_t header = read_le32(v.info);
  // Compression 3 means that channel masks tell where red, green and blue lie in a pixel.
  const bool fields = read_le32(v.info + 16) == 3;
  const uint8_t* masks = v.info + 40;  // after a 40-byte header, or inside a larger one
  // Run-length rows are first expanded into plain ones.
  std::vector<uint8_t> unpacked;
  const uint8_t* pixels = v.pixels;
  if (v.run_lengths) {
    EXPECT_EQ(bitmap_rows_size(v), row_size * rows);
    // The filler makes a byte that the expansion fails to write show up as a wrong colour.
    unpacked.assign(row_size * rows, 0xEE);
    expand_run_lengths(v, unpacked.data());
    pixels = unpacked.data();
  }
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < rows; ++y) {
    // With a positive height the bottom row is stored first, so y = 0 reads the last stored row.
    const uint8_t* row = pixels + row_size * (v.height > 0 ? rows - 1 - y : y);
    for (int32_t x = 0; x < v.width; ++x) {
      uint32_t b = 0, g = 0, r = 0;
      if (v.bits_per_pixel <= 8) {
        const uint32_t bit = static_cast<uint32_t>(x) * v.bits_per_pixel;
        // The leftmost pixel is in the highest bits. At 4 bits, x = 1 gives bit 4 and a shift of 8
        // - 4 - 4 = 0, the low half of the byte.
        const uint32_t index = (row[bit / 8] >> (8 - v.bits_per_pixel - bit % 8)) & ((1u << v.bits_per_pixel) - 1);
        b = table[index * 4], g = table[index * 4 + 1], r = table[index * 4 + 2];
      } else if (v.bits_per_pixel == 24) {
        b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      } else {
        const uint32_t pixel = read_le32(row + static_cast<size_t>(x) * 4);
        if (fields && header >= 40) {
          // Moves the mask and the value down together until the mask's lowest bit is set, then
          // scales to 0..255: a value of 16 under a five-bit mask gives 16 * 255 / 31 = 131. The
          // test for an empty mask comes first, as the loop would not end without it.
          auto channel = [&](uint32_t mask) {
            if (mask == 0) return 0u;
            uint32_t value = pixel & mask;
            while ((mask & 1) == 0) mask >>= 1, value >>= 1;
            return value * 255 / mask;
          };
          r = channel(read_le32(masks)), g = channel(read_le32(masks + 4)),
          b = channel(read_le32(masks + 8));
        } else {
          b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
        }
      }
      out.insert(out.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
    }
  }
  return out;
}

TEST(BitmapImage, CorpusBitmapsAgreeWithAnotherDecoder) {
  const std::string corpus = std::string(PENDREL_CORPUS_DIR) + "/img/";
  // bmp-8bit has run-length rows.
  for (const char* name : {"bmp-1bit", "bmp-4bit", "bmp-8bit", "bmp-24bit", "bmp-32bit"}) {
    std::vector<uint8_t> image, rgba;
    // A missing picture skips the test, but once it is there a missing expected file is a failure.
    if (!read_file(corpus + name + ".bmp", &image)) GTEST_SKIP() << "corpus not found at " << corpus;
    ASSERT_TRUE(read_file(corpus + "expected/" + name + ".rgba", &rgba)) << name;
    BitmapImageView view;
    ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view)) << name;
    std::vector<uint8_t> expected;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) expected.insert(expected.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    EXPECT_EQ(rgb_of(view), expected) << name;
  }
}

TEST(BitmapImage, RunLengthRowsStayInsideThePicture) {
  struct Case {
    const char* name;
    // The limit for a run is the padded row of 8 bytes, not the width of 5: a run of 8 passes and
    // 9 is refused, as are 5 pixels followed by 4. Data that just stops without an end mark is
    // accepted.
    std::vector<uint8_t> rows;
    bool sound;
  };
  // A 5 x 2 picture of 8 bits (stored rows of 8): a run, end of row, a
  // run and three pixels as they are.
  const Case cases[] = {
      {"sound", {5, 7, 0, 0, 2, 1, 0, 3, 5, 6, 7, 0, 0, 1}, true},
      {"no end mark", {5, 7}, true},
      {"a move inside", {0, 2, 4, 1, 1, 9, 0, 1}, true},
      {"a run into the row's padding", {8, 7, 0, 1}, true},
      {"run past the row", {9, 7, 0, 1}, false},
      {"run beyond the last row", {5, 7, 0, 0, 5, 7, 0, 0, 1, 1}, false},
      {"move past the row", {0, 2, 9, 0}, false},
      {"move beyond the last row", {0, 2, 0, 3}, false},
      {"move cut off", {0, 2, 1}, false},
      {"pixels past the data", {0, 5, 1, 2}, false},
      {"pixels past the row", {5, 1, 0, 4, 1, 2, 3, 4}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = run_length_bitmap(5, 2, 8, c.rows);
    BitmapImageView view;
    EXPECT_EQ(read_bitmap_image(image.data(), image.size(), &view), c.sound ? 1 : 0) << c.name;
    if (c.sound) EXPECT_TRUE(view.run_lengths) << c.name;
    // The image size may not reach past the file.
    le_bytes::set32(image, 34, static_cast<uint32_t>(c.rows.size() + 1));
    EXPECT_FALSE(read_bitmap_image(image.data(), image.size(), &view)) << c.name;
  }
}

// Expanded run-length rows as the plain rows drawn from them: stored
// bottom-up, each padded to 32 bits; what the data skips is colour 0.
TEST(BitmapImage, RunLengthRowsExpandToPlainRows) {
  struct Case {
    const char* name;
    uint16_t bits;
    // The last case in numbers: one pixel of 0x34 gives 3, then three of 0x56 give 5, 6, 5, packed
    // as 0x35 0x65. In the next row the move skips one pixel and two of 0x78 follow, giving 0, 7,
    // 8 and so 0x07 0x80.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> expected;  // two stored rows of a 5 x 2 picture, bottom one first
  };
  const Case cases[] = {
      {"runs and pixels (8 bits)", 8, {5, 7, 0, 0, 2, 1, 0, 3, 5, 6, 7, 0, 0, 0, 1},
       {7, 7, 7, 7, 7, 0, 0, 0, 1, 1, 5, 6, 7, 0, 0, 0}},
      {"a move leaves colour 0 (8 bits)", 8, {0, 2, 4, 1, 1, 9, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
      {"a run into the padding (8 bits)", 8, {8, 3}, {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"runs alternate two colours (4 bits)", 4, {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1},
       {0x12, 0x12, 0x10, 0, 0xAB, 0xC0, 0, 0}},
      {"an odd start (4 bits)", 4, {1, 0x34, 3, 0x56, 0, 0, 0, 2, 1, 0, 2, 0x78}, {0x35, 0x65, 0, 0, 0x07, 0x80, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = run_length_bitmap(5, 2, c.bits, c.rows);
    BitmapImageView view;
    ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view)) << c.name;
    ASSERT_EQ(bitmap_rows_size(view), c.expected.size()) << c.name;
    // The expansion must clear skipped pixels and padding itself, as the buffer does not start out
    // as zeros.
    std::vector<uint8_t> rows(c.expected.size(), 0xEE);
    expand_run_lengths(view, rows.data());
    EXPECT_EQ(rows, c.expected) << c.name;
  }
}

}  // namespace
