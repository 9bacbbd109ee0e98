// Pictures with run-length rows draw exactly as the same pictures with plain
// rows: at their natural size, cut to a smaller header, stretched and shrunk.
#include "ui/win32/draw_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/portable/le_bytes.h"
#include "ui/bitmap_image.h"

namespace {

// The same picture with plain rows.
std::vector<uint8_t> plain_copy(const std::vector<uint8_t>& image) {
  BitmapImageView view;
  EXPECT_TRUE(read_bitmap_image(image.data(), image.size(), &view));
  // The rows start as zeros, so a pixel that the expansion leaves alone stays colour 0.
  std::vector<uint8_t> rows(static_cast<size_t>(bitmap_rows_size(view)));
  expand_run_lengths(view, rows.data());
  std::vector<uint8_t> plain(image.begin(), image.begin() + static_cast<long>(bitmap_file_header_size + view.info_size));
  plain.insert(plain.end(), rows.begin(), rows.end());
  // The headers copied above still describe run-length rows. Rewritten are the file size (at 2),
  // the start of the rows (at 10), the compression (at 30, 0 for plain rows) and the byte size of
  // the rows (at 34, which may be 0 when they are uncompressed).
  le_bytes::set32(plain, 2, static_cast<uint32_t>(plain.size()));
  le_bytes::set32(plain, 10, static_cast<uint32_t>(bitmap_file_header_size + view.info_size));
  le_bytes::set32(plain, 30, 0);
  le_bytes::set32(plain, 34, 0);
  return plain;
}

// The edges serve only for their differences, the size asked for; x and y say where it goes. The
// second place gives 410 - 10 = 400 by 55 - 5 = 50, less than the 455 x 59 picture. Each place
// must fit in the 600 x 100 canvas.
struct Place {
  const char* name;
  int left, top, right, bottom, x, y;
  bool clip;
};

// The pixels of a 600 x 100 canvas, first filled with one colour, after
// drawing `image` at `at`.
std::vector<uint32_t> drawn(const std::vector<uint8_t>& image, const Place& at) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 600;
  // A negative height puts the top row first, so pixel (x, y) is at y * 600 + x.
  info.bmiHeader.biHeight = -100;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_NE(canvas, nullptr);
  HGDIOBJ previous = SelectObject(dc, canvas);
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 600 * 100; ++i) pixels[i] = 0x00FF00FF;
  draw_bitmap(dc, image.data(), image.size(), at.x, at.y, at.right - at.left, at.bottom - at.top,
              at.clip ? bitmap_clipped : bitmap_stretched);
  // GDI may still hold drawing calls in its batch; they must be done before the pixels are read
  // directly.
  GdiFlush();
  // The pixels belong to the canvas and go with it, so they are copied out first.
  std::vector<uint32_t> out(pixels, pixels + 600 * 100);
  SelectObject(dc, previous);
  DeleteObject(canvas);
  DeleteDC(dc);
  return out;
}

const Place places[] = {
    {"natural size", 0, 0, 455, 59, 3, 4, true},
    {"cut to a smaller header", 10, 5, 410, 55, 10, 5, true},
    {"stretched to a larger header", 0, 0, 590, 90, 0, 0, true},
    {"shrunk", 0, 0, 300, 40, 20, 30, false},
};

void expect_drawn_alike(const std::vector<uint8_t>& image) {
  const std::vector<uint8_t> plain = plain_copy(image);
  for (const Place& at : places) {
    const std::vector<uint32_t> expected = drawn(plain, at);
    const std::vector<uint32_t> actual = drawn(image, at);
    // Two untouched canvases would compare equal, so one pixel inside the target must have lost
    // the fill colour; for the first place its index is 4 * 600 + 3 + 1 = 2404.
    EXPECT_NE(expected[at.y * 600 + at.x + 1], 0x00FF00FFu) << at.name << ": drawn at all";
    int differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += expected[i] != actual[i];
    EXPECT_EQ(differing, 0) << at.name;
  }
}

TEST(DrawBitmap, BannerDrawsAsItsPlainRows) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(self, "BANNER", MAKEINTRESOURCEA(RT_PENDREL_DATA));
  ASSERT_NE(found, nullptr);
  const auto* banner = static_cast<const uint8_t*>(LockResource(LoadResource(self, found)));
  const std::vector<uint8_t> image(banner, banner + SizeofResource(self, found));
  BitmapImageView view;
  ASSERT_TRUE(read_bitmap_image(image.data(), image.size(), &view));
  // With plain rows in the banner, the comparison would prove nothing about run lengths.
  EXPECT_TRUE(view.run_lengths) << "the banner is stored with RLE8 rows";
  expect_drawn_alike(image);
}

// 4-bit run-length rows with a move, rows ended early and the picture
// ended before its last row: the skipped pixels draw in colour 0.
TEST(DrawBitmap, RunLengthRowsWithGapsDrawAsPlainRows) {
  const int width = 455, height = 59;
  std::vector<uint8_t> rows;
  // Rows are stored bottom up, so the three left out are the picture's top ones.
  for (int y = 0; y < height - 3; ++y) {
    if (y % 7 == 3) {
      rows.insert(rows.end(), {0, 2, 40, 0});  // move right
    }
    // Each pair is a count and a byte whose two halves are alternating colours. The five runs
    // cover 130 to 150 pixels, so even with the move and the five single pixels a row stays well
    // short of 455.
    for (int x = 0; x < 5; ++x) rows.insert(rows.end(), {static_cast<uint8_t>(20 + x * 3 + y % 5), static_cast<uint8_t>(x * 0x23 + y)});
    // Five pixels take three bytes, the last half unused, and the final 0 pads them to an even
    // count.
    rows.insert(rows.end(), {0, 5, static_cast<uint8_t>(y), 0x9A, 0xB0, 0});  // five pixels as they are
    rows.insert(rows.end(), {0, 0});
  }
  rows.insert(rows.end(), {0, 1});
  const uint32_t offset = 14 + 40 + 16 * 4;
  std::vector<uint8_t> image(offset, 0);
  image[0] = 'B';
  image[1] = 'M';
  le_bytes::set32(image, 10, offset);
  le_bytes::set32(image, 14, 40);
  le_bytes::set32(image, 18, width);
  le_bytes::set32(image, 22, height);
  le_bytes::set16(image, 26, 1);
  le_bytes::set16(image, 28, 4);
  le_bytes::set32(image, 30, 2);  // RLE4
  le_bytes::set32(image, 34, static_cast<uint32_t>(rows.size()));
  // The sixteen colours all differ and none is the canvas's fill, so a drawn pixel can be told
  // from an untouched one.
  for (int i = 0; i < 16; ++i) le_bytes::set32(image, 54 + i * 4, static_cast<uint32_t>(i * 0x0F0D0B + 0x102030));
  image.insert(image.end(), rows.begin(), rows.end());
  le_bytes::set32(image, 2, static_cast<uint32_t>(image.size()));
  expect_drawn_alike(image);
}

}  // namespace
