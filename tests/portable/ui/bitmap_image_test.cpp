#include "ui/bitmap_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/portable/le_bytes.h"

namespace {

// A bitmap file image of width x height at `bits`, with `colours` table
// entries and zeroed rows.
std::vector<uint8_t> make_bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t colours) {
  const uint32_t row = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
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

TEST(BitmapImage, ReadsSoundImages) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
  };
  const Case cases[] = {{49, 48, 8, 256}, {455, 59, 8, 16}, {8, 768, 24, 0}, {3, -2, 32, 0}, {1, 1, 1, 2}, {5, 5, 4, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = make_bitmap(c.width, c.height, c.bits, c.colours);
    BitmapImageView view;
    ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view)) << c.width << "x" << c.height;
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    EXPECT_EQ(view.colour_count, c.colours);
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
  const Damage damages[] = {
      {"no signature", 0, 0x4141, 2},      {"header past the end", 14, 0x10000, 4},
      {"zero width", 18, 0, 4},            {"zero height", 22, 0, 4},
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
  for (size_t cut = 0; cut < sound.size(); cut += 97)
    EXPECT_FALSE(read_bitmap_image(sound.data(), cut, &view)) << "cut at " << cut;
  EXPECT_FALSE(read_bitmap_image(nullptr, 0, &view));
}

}  // namespace
