// Fuzzes the GIF reading with hostile pictures: every frame of the input
// is read, decoded, written as a still picture and composed into a canvas
// of its logical screen, each in buffers of exactly the sizes asked for,
// so that a read or write outside them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/gif_image.h"

namespace {

constexpr uint64_t largest_area = 1u << 20;  // keeps the runs quick

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> gif(data, data + size);
  GifScreen screen;
  if (!read_gif_screen(gif.data(), gif.size(), &screen)) return 0;
  if (screen.blocks > size) std::abort();
  gif_is_animated(gif.data(), gif.size(), screen);
  const uint64_t screen_area = uint64_t{screen.width} * screen.height;
  std::vector<uint8_t> canvas_pixels(screen_area <= largest_area ? screen_area * 4 : 0);
  GifCanvas canvas = {canvas_pixels.data(), screen.width, screen.height};
  size_t position = screen.blocks;
  for (int frames = 0; frames < 64; ++frames) {
    GifFrame frame;
    if (read_gif_frame(gif.data(), gif.size(), position, screen, &frame) != gif_frame_read) break;
    if (frame.next <= position || frame.next > size || frame.data >= frame.next) std::abort();
    position = frame.next;
    const uint64_t area = uint64_t{frame.width} * frame.height;
    if (area > largest_area) continue;
    std::vector<uint8_t> pixels(area);
    if (!decode_gif_pixels(gif.data(), gif.size(), frame, pixels.data())) continue;
    const uint16_t bits = gif_still_bits(frame.colours);
    std::vector<uint8_t> still(gif_still_size(frame.width, frame.height, bits));
    write_gif_still(frame, pixels.data(), bits, still.data());
    if (!canvas_pixels.empty()) {
      compose_gif_frame(frame, pixels.data(), -3, 2, &canvas);
      fill_gif_canvas(&canvas, frame.left, frame.top, frame.width, frame.height, 0x00FF00FF);
    }
  }
  return 0;
}
