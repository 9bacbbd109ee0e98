// Fuzzes the bitmap file check with hostile pictures: whatever it accepts
// has its headers, colour table and pixel rows inside the input, which is
// held in a buffer of exactly its size, and run-length rows expand within
// a buffer of exactly the plain rows' size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/bitmap_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  BitmapImageView view;
  if (!read_bitmap_image(image.data(), image.size(), &view)) return 0;
  const uint8_t* end = image.data() + image.size();
  if (view.info + view.info_size > end || view.pixels + view.pixels_size > end) std::abort();
  if (view.bits_per_pixel <= 8 && view.info_size < 40 + view.colour_count * 4) std::abort();
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < view.pixels_size; i += 97) sum = static_cast<uint8_t>(sum + view.pixels[i]);
  sum = static_cast<uint8_t>(sum + view.info[view.info_size - 1]);
  if (view.run_lengths && bitmap_rows_size(view) <= (uint64_t{1} << 26)) {
    std::vector<uint8_t> rows(static_cast<size_t>(bitmap_rows_size(view)));
    expand_run_lengths(view, rows.data());
    sum = static_cast<uint8_t>(sum + rows[rows.size() - 1]);
  }
  return 0;
}
