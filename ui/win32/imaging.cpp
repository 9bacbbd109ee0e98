#include "ui/win32/imaging.h"

#include <cstring>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "ui/background_layout.h"
#include "ui/bitmap_image.h"
#include "ui/gif_image.h"
#include "ui/win32/draw_bitmap.h"
#include "ui/win32/window_layout.h"

namespace {

// The decoder's work: the still picture of the last decoded overlay GIF and
// the animation of an animated one. Set by draw_overlay_picture and
// animate_gif. The five buffers (heap) are replaced on the next decoding
// and freed by free_image_buffers at the clean-up.
struct ImageDecoderState {
  uint8_t* still_picture;       // information header, 256-entry colour table, rows; or null
  uint32_t still_picture_size;  // bytes of still_picture
  int32_t transparent_index;    // of the last decoded GIF; -1: none
  const uint8_t* gif;           // the GIF being animated (in the background image block), or null
  uint32_t gif_size;
  uint32_t next_frame;          // reading position of the next frame
  uint32_t first_frame;         // position of the first frame's blocks, where the animation repeats; 0: unknown
  uint32_t background_colour;   // what disposal 2 fills with (0x00RRGGBB)
  uint8_t* canvas;              // the picture composed so far: 32 bits, rows top-down
  uint8_t* saved_canvas;        // the canvas before the last frame (for disposal 3)
  uint32_t canvas_width;        // the logical screen
  uint32_t canvas_height;
  uint8_t* frame_pixels;        // the colour indices of the frame decoded last
  uint32_t frame_pixels_size;
  uint16_t previous_left;       // the previous frame's rectangle in the canvas
  uint16_t previous_top;
  uint16_t previous_width;
  uint16_t previous_height;
  uint8_t previous_disposal;    // and its disposal method
  int32_t overlay_x;            // the overlay's place in the window
  int32_t overlay_y;
  uint8_t* backdrop;            // the picture under a GIF overlay drawn scaled (32 bits, rows top-down, the
                                // drawn size); null when it is drawn at its natural size
  uint32_t backdrop_width;
  uint32_t backdrop_height;
};
ImageDecoderState image_state = {nullptr, 0, -1, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr, 0,
                                 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0};

constexpr WORD picture_resource_type = 300;
constexpr int gradient_width = 8;  // both gradient resources are 8 pixels wide
constexpr uint8_t gif_trailer_byte = 0x3B;
constexpr int disposal_background = 2;
constexpr int disposal_previous = 3;

struct Picture {
  const uint8_t* data;  // null: absent
  uint32_t size;
};

// A type-300 resource of the executable.
Picture picture_resource(const char* name) {
  HRSRC found = FindResourceA(app_instance, name, MAKEINTRESOURCEA(picture_resource_type));
  if (found == nullptr) return {nullptr, 0};
  HGLOBAL loaded = LoadResource(app_instance, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {nullptr, 0};
  return {static_cast<const uint8_t*>(data), static_cast<uint32_t>(SizeofResource(app_instance, found))};
}

// Picture `order` (0-3) of the background image block, which holds them
// one after the other with the sizes the settings give; absent when its
// size is 0 or the pictures before it and itself do not fit the block.
Picture block_picture(int order) {
  const LoadedDataBlock& block = data_blocks[background_image_block];
  const int32_t sizes[4] = {run_settings.background_image_size, run_settings.background_image_2_size,
                            run_settings.overlay_image_size, run_settings.overlay_image_2_size};
  if (block.data == nullptr) return {nullptr, 0};
  uint64_t offset = 0;
  for (int i = 0; i < order; ++i) {
    if (sizes[i] < 0) return {nullptr, 0};
    offset += static_cast<uint32_t>(sizes[i]);
  }
  if (sizes[order] <= 0 || offset + static_cast<uint32_t>(sizes[order]) > block.length) return {nullptr, 0};
  return {block.data + offset, static_cast<uint32_t>(sizes[order])};
}

int larger(int a, int b) { return a > b ? a : b; }

// The header of a 32-bit picture whose rows run top-down.
BITMAPINFO top_down_32bit(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return info;
}

// A heap buffer of `size` bytes in place of `*buffer`; 0 when there is no
// memory (the buffer is then gone).
int replace_buffer(uint8_t** buffer, size_t size) {
  if (*buffer != nullptr) HeapFree(GetProcessHeap(), 0, *buffer);
  *buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size));
  return *buffer != nullptr;
}

void free_buffer(uint8_t** buffer) {
  if (*buffer != nullptr) HeapFree(GetProcessHeap(), 0, *buffer);
  *buffer = nullptr;
}

// Room for the colour indices of a frame.
int make_frame_pixels(const GifFrame& frame) {
  const uint32_t size = uint32_t{frame.width} * frame.height;
  if (image_state.frame_pixels != nullptr && image_state.frame_pixels_size >= size) return 1;
  image_state.frame_pixels_size = 0;
  if (!replace_buffer(&image_state.frame_pixels, size)) return 0;
  image_state.frame_pixels_size = size;
  return 1;
}

// A canvas (with its saved copy) of width x height, headers written.
int make_canvas(uint32_t width, uint32_t height) {
  const size_t pixels = size_t{width} * height * 4;
  if (image_state.canvas == nullptr || image_state.canvas_width != width || image_state.canvas_height != height) {
    image_state.canvas_width = image_state.canvas_height = 0;
    if (!replace_buffer(&image_state.canvas, gif_canvas_header_size + pixels) ||
        !replace_buffer(&image_state.saved_canvas, pixels))
      return 0;
    image_state.canvas_width = width;
    image_state.canvas_height = height;
  }
  write_gif_canvas_header(width, height, image_state.canvas);
  return 1;
}

GifCanvas current_canvas() {
  return {image_state.canvas + gif_canvas_header_size, image_state.canvas_width, image_state.canvas_height};
}

size_t canvas_image_size() {
  return gif_canvas_header_size + size_t{image_state.canvas_width} * image_state.canvas_height * 4;
}

// A picture no larger than the screen: larger ones are refused, so that
// no buffer grows beyond what a screen shows.
bool fits_screen(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && width <= static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)) &&
         height <= static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN));
}

struct DrawnSize {
  uint32_t width;
  uint32_t height;
};

// The size a GIF of width x height (96-DPI pixels) is drawn at: scaled to
// the display, or its natural size where the scaled one would not fit the
// screen.
DrawnSize drawn_size(uint32_t width, uint32_t height) {
  const auto scaled_width = static_cast<uint32_t>(dpi_scaled(static_cast<int32_t>(width)));
  const auto scaled_height = static_cast<uint32_t>(dpi_scaled(static_cast<int32_t>(height)));
  if (!fits_screen(scaled_width, scaled_height)) return {width, height};
  return {scaled_width, scaled_height};
}

bool is_scaled(DrawnSize drawn, uint32_t width, uint32_t height) {
  return drawn.width != width || drawn.height != height;
}

// Room for the backdrop of a canvas drawn at `drawn`, black; or none (at
// the natural size). 0 when there is no memory.
int make_backdrop(DrawnSize drawn, bool scaled) {
  free_buffer(&image_state.backdrop);
  image_state.backdrop_width = image_state.backdrop_height = 0;
  if (!scaled) return 1;
  const size_t size = size_t{drawn.width} * drawn.height * 4;
  if (!replace_buffer(&image_state.backdrop, size)) return 0;
  std::memset(image_state.backdrop, 0, size);
  image_state.backdrop_width = drawn.width;
  image_state.backdrop_height = drawn.height;
  return 1;
}

// The canvas at the backdrop's size over it: its colours and its coverage
// are stretched alike (smoothly), so that the edges of its transparent
// parts blend into the picture under them.
void draw_scaled_canvas(HDC dc, int x, int y) {
  const size_t natural = canvas_image_size();
  auto* split = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, 2 * natural));
  if (split == nullptr) return;
  uint8_t* colours = split;
  uint8_t* coverage = split + natural;
  write_gif_canvas_header(image_state.canvas_width, image_state.canvas_height, colours);
  write_gif_canvas_header(image_state.canvas_width, image_state.canvas_height, coverage);
  split_gif_canvas(current_canvas(), colours + gif_canvas_header_size, coverage + gif_canvas_header_size);
  const int width = static_cast<int>(image_state.backdrop_width);
  const int height = static_cast<int>(image_state.backdrop_height);
  const BITMAPINFO info = top_down_32bit(width, height);
  void* colour_bits = nullptr;
  void* coverage_bits = nullptr;
  HBITMAP colour_bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &colour_bits, nullptr, 0);
  HBITMAP coverage_bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &coverage_bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(dc);
  if (colour_bitmap != nullptr && coverage_bitmap != nullptr && memory != nullptr) {
    HGDIOBJ previous = SelectObject(memory, coverage_bitmap);
    draw_bitmap(memory, coverage, natural, 0, 0, width, height);
    SelectObject(memory, colour_bitmap);
    draw_bitmap(memory, colours, natural, 0, 0, width, height);
    GdiFlush();
    blend_over_backdrop(static_cast<uint8_t*>(colour_bits), static_cast<const uint8_t*>(coverage_bits),
                        image_state.backdrop, size_t{image_state.backdrop_width} * image_state.backdrop_height);
    BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
  }
  if (memory != nullptr) DeleteDC(memory);
  if (colour_bitmap != nullptr) DeleteObject(colour_bitmap);
  if (coverage_bitmap != nullptr) DeleteObject(coverage_bitmap);
  HeapFree(GetProcessHeap(), 0, split);
}

// The canvas at (x, y): at its natural size, or scaled over its backdrop.
void draw_canvas(HDC dc, int x, int y) {
  if (image_state.backdrop != nullptr) {
    draw_scaled_canvas(dc, x, y);
    return;
  }
  const int width = static_cast<int>(image_state.canvas_width);
  const int height = static_cast<int>(image_state.canvas_height);
  draw_bitmap(dc, image_state.canvas, canvas_image_size(), x, y, width, height);
}

uint32_t rgb_of_colorref(COLORREF colour) {
  return (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// What disposal 2 fills with: the global table's background entry, else
// the solid fill of the background window, else black.
uint32_t animation_background(const GifScreen& screen) {
  if (screen.global_table != nullptr && screen.background_index < screen.global_colours) {
    const uint8_t* rgb = screen.global_table + screen.background_index * 3;
    return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  }
  if (run_settings.background_fill == fill_solid_colour)
    return rgb_of_colorref(static_cast<COLORREF>(run_settings.background_color_index));
  return 0;
}

// The part of the off-screen picture (selected into `dc`) under a
// width x height picture placed at (x, y), copied into its 32-bit `pixels`
// (rows top-down); pixels outside the off-screen picture stay as they are.
void read_back_background(HDC dc, HBITMAP offscreen, int x, int y, uint8_t* pixels, uint32_t width_in_pixels,
                          uint32_t height_in_pixels) {
  BITMAP bitmap;
  if (offscreen == nullptr || GetObjectA(offscreen, sizeof(bitmap), &bitmap) == 0) return;
  const int width = static_cast<int>(width_in_pixels);
  const int height = static_cast<int>(height_in_pixels);
  const int left = larger(x, 0) - x;
  const int top = larger(y, 0) - y;
  const int right = (x + width < bitmap.bmWidth ? x + width : bitmap.bmWidth) - x;
  const int bottom = (y + height < bitmap.bmHeight ? y + height : bitmap.bmHeight) - y;
  if (left >= right || top >= bottom) return;
  const BITMAPINFO info = top_down_32bit(width, height);
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (copy == nullptr) return;
  HDC copy_dc = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(copy_dc, copy);
  BitBlt(copy_dc, left, top, right - left, bottom - top, dc, x + left, y + top, SRCCOPY);
  GdiFlush();
  for (int row = top; row < bottom; ++row)
    std::memcpy(pixels + (size_t{static_cast<uint32_t>(row)} * width_in_pixels + left) * 4,
                static_cast<const uint8_t*>(bits) + (size_t{static_cast<uint32_t>(row)} * width_in_pixels + left) * 4,
                static_cast<size_t>(right - left) * 4);
  SelectObject(copy_dc, previous);
  DeleteDC(copy_dc);
  DeleteObject(copy);
}

// On a display of fewer than 24 bits: the off-screen picture's own pixel
// values (8 bits) go into the still picture's pixels of the transparent
// index, where the still lies over the off-screen picture.
void copy_raw_background(HDC dc, HBITMAP offscreen, const GifFrame& frame, int x, int y) {
  BITMAP bitmap;
  if (offscreen == nullptr || GetObjectA(offscreen, sizeof(bitmap), &bitmap) == 0) return;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info = {};
  info.header.biSize = sizeof(info.header);
  info.header.biWidth = bitmap.bmWidth;
  info.header.biHeight = -bitmap.bmHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  const size_t row_size = (static_cast<size_t>(bitmap.bmWidth) + 3) & ~size_t{3};
  uint8_t* raw = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, row_size * bitmap.bmHeight));
  if (raw == nullptr) return;
  // The off-screen bitmap is read while not selected into a device context.
  HBITMAP placeholder = CreateBitmap(1, 1, 1, 1, nullptr);
  HGDIOBJ selected = SelectObject(dc, placeholder);
  const int rows = GetDIBits(dc, offscreen, 0, static_cast<UINT>(bitmap.bmHeight), raw,
                             reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  SelectObject(dc, selected);
  DeleteObject(placeholder);
  if (rows == bitmap.bmHeight) {
    for (uint32_t row = 0; row < frame.height; ++row) {
      const int64_t screen_y = int64_t{y} + row;
      if (screen_y < 0 || screen_y >= bitmap.bmHeight) continue;
      uint8_t* still_row = gif_still_row(image_state.still_picture, frame.width, frame.height, 8, row);
      const uint8_t* indices = image_state.frame_pixels + size_t{row} * frame.width;
      for (uint32_t column = 0; column < frame.width; ++column) {
        const int64_t screen_x = int64_t{x} + column;
        if (screen_x < 0 || screen_x >= bitmap.bmWidth || indices[column] != frame.transparent_index) continue;
        still_row[column] = raw[static_cast<size_t>(screen_y) * row_size + static_cast<size_t>(screen_x)];
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, raw);
}

void stop_animation(HWND window) {
  if (window != nullptr) KillTimer(window, animation_timer);
  image_state.gif = nullptr;
}

// The part of the off-screen picture under the canvas placed at (x, y):
// into the canvas itself at its natural size, else into its backdrop.
void read_back_under_canvas(HDC dc, HBITMAP offscreen, int x, int y) {
  if (image_state.backdrop != nullptr)
    read_back_background(dc, offscreen, x, y, image_state.backdrop, image_state.backdrop_width,
                         image_state.backdrop_height);
  else
    read_back_background(dc, offscreen, x, y, image_state.canvas + gif_canvas_header_size,
                         image_state.canvas_width, image_state.canvas_height);
}

// A GIF shown without animation: its first image as the still picture,
// with the background through its transparent pixels. Drawn scaled, a
// transparent one is composed into a canvas over its backdrop, on any
// display.
void draw_still_gif(HDC dc, const GifScreen& screen, const Picture& picture, const RECT* client,
                    HBITMAP offscreen) {
  GifFrame frame;
  if (read_gif_frame(picture.data, picture.size, screen.blocks, screen, &frame) != gif_frame_read) return;
  if (!fits_screen(frame.width, frame.height) || !make_frame_pixels(frame)) return;
  if (!decode_gif_pixels(picture.data, picture.size, frame, image_state.frame_pixels)) return;
  image_state.transparent_index = frame.transparent_index;
  const DrawnSize drawn = drawn_size(frame.width, frame.height);
  const bool scaled = is_scaled(drawn, frame.width, frame.height);
  const PixelPoint at = place_overlay(run_settings.overlay_place, client->right - client->left,
                                      client->bottom - client->top, static_cast<int32_t>(drawn.width),
                                      static_cast<int32_t>(drawn.height), dpi_scaled(placement_margin));
  BITMAP bitmap = {};
  if (offscreen != nullptr) GetObjectA(offscreen, sizeof(bitmap), &bitmap);
  const bool true_colour_background = bitmap.bmBitsPixel * bitmap.bmPlanes >= 24;
  if (frame.transparent_index >= 0 && scaled) {
    if (!make_canvas(frame.width, frame.height) || !make_backdrop(drawn, true)) return;
    GifCanvas canvas = current_canvas();
    fill_gif_canvas(&canvas, 0, 0, canvas.width, canvas.height, gif_canvas_clear);
    compose_gif_frame(frame, image_state.frame_pixels, -frame.left, -frame.top, &canvas);
    read_back_under_canvas(dc, offscreen, at.x, at.y);
    draw_canvas(dc, at.x, at.y);
    return;
  }
  if (frame.transparent_index >= 0 && true_colour_background) {
    // Converted to 32 bits: the frame's own colours, the background's
    // under its transparent pixels.
    if (!make_canvas(frame.width, frame.height)) return;
    GifCanvas canvas = current_canvas();
    GifFrame opaque = frame;
    opaque.transparent_index = -1;
    compose_gif_frame(opaque, image_state.frame_pixels, -frame.left, -frame.top, &canvas);
    read_back_under_canvas(dc, offscreen, at.x, at.y);
    compose_gif_frame(frame, image_state.frame_pixels, -frame.left, -frame.top, &canvas);
    draw_canvas(dc, at.x, at.y);
    return;
  }
  const uint16_t bits = frame.transparent_index >= 0 ? 8 : gif_still_bits(frame.colours);
  const size_t size = gif_still_size(frame.width, frame.height, bits);
  image_state.still_picture_size = 0;
  if (!replace_buffer(&image_state.still_picture, size)) return;
  image_state.still_picture_size = static_cast<uint32_t>(size);
  write_gif_still(frame, image_state.frame_pixels, bits, image_state.still_picture);
  if (frame.transparent_index >= 0) copy_raw_background(dc, offscreen, frame, at.x, at.y);
  draw_bitmap(dc, image_state.still_picture, size, at.x, at.y, static_cast<int>(drawn.width),
              static_cast<int>(drawn.height));
}

// An animated GIF: its canvas (the logical screen) starts as the
// background under it (drawn scaled: clear, over the background kept as its
// backdrop), the first frame is composed into it and drawn, and the timer
// shows the frames after it.
void draw_animated_gif(HDC dc, const GifScreen& screen, const Picture& picture, const RECT* client, HWND window,
                       HBITMAP offscreen) {
  if (!fits_screen(screen.width, screen.height) || !make_canvas(screen.width, screen.height)) return;
  const DrawnSize drawn = drawn_size(screen.width, screen.height);
  const bool scaled = is_scaled(drawn, screen.width, screen.height);
  if (!make_backdrop(drawn, scaled)) return;
  const PixelPoint at = place_overlay(run_settings.overlay_place, client->right - client->left,
                                      client->bottom - client->top, static_cast<int32_t>(drawn.width),
                                      static_cast<int32_t>(drawn.height), dpi_scaled(placement_margin));
  GifCanvas canvas = current_canvas();
  fill_gif_canvas(&canvas, 0, 0, canvas.width, canvas.height, scaled ? gif_canvas_clear : animation_background(screen));
  read_back_under_canvas(dc, offscreen, at.x, at.y);
  if (!animate_gif(picture.data, picture.size, 1, animation_timer, window, at.x, at.y)) return;
  draw_canvas(dc, at.x, at.y);
}

}  // namespace

HPALETTE realize_background_palette(HDC window_dc) {
  Picture picture = {nullptr, 0};
  if (run_settings.background_fill == fill_gradient) picture = picture_resource("GBLUE256");
  if (run_settings.background_fill == fill_picture) picture = block_picture(0);
  HPALETTE palette = create_bitmap_palette(picture.data, picture.size);
  if (palette == nullptr && run_settings.overlay_kind != overlay_kind_gif) {
    picture = block_picture(2);
    palette = create_bitmap_palette(picture.data, picture.size);
  }
  if (palette == nullptr) return nullptr;
  SelectPalette(window_dc, palette, FALSE);
  RealizePalette(window_dc);
  return palette;
}

bool is_palette_display(HDC dc) { return (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0; }

void draw_gradient(HDC dc, HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const bool palette = is_palette_display(dc);
  const Picture gradient = picture_resource(palette ? "GBLUE256" : "GBLUE");
  BitmapImageView view;
  if (!read_bitmap_image(gradient.data, gradient.size, &view)) return;
  const int height = larger(dpi_scaled(bitmap_row_count(view)), client.bottom);
  if (!palette) {
    draw_bitmap(dc, gradient.data, gradient.size, 0, 0, client.right, height);
    return;
  }
  const int strip = dpi_scaled(gradient_width);
  for (int x = 0; x < client.right; x += strip)
    draw_bitmap(dc, gradient.data, gradient.size, x, 0, strip, height);
}

void draw_background_picture(HDC dc, bool palette_display, const RECT* client) {
  Picture picture = palette_display ? Picture{nullptr, 0} : block_picture(1);
  if (picture.data == nullptr) picture = block_picture(0);
  BitmapImageView view;
  if (!read_bitmap_image(picture.data, picture.size, &view)) return;
  // Its natural size is in 96-DPI pixels.
  const int client_width = client->right - client->left;
  const int width = dpi_scaled(view.width);
  const int height = larger(dpi_scaled(bitmap_row_count(view)), client->bottom - client->top);
  if (run_settings.background_stretch != 0) {
    draw_bitmap(dc, picture.data, picture.size, 0, 0, larger(width, client_width), height);
    return;
  }
  for (int x = 0; x < client_width; x += width)
    draw_bitmap(dc, picture.data, picture.size, x, 0, width, height);
}

void draw_overlay_picture(HDC dc, bool palette_display, const RECT* client, HWND window, HBITMAP offscreen) {
  Picture picture = palette_display ? Picture{nullptr, 0} : block_picture(3);
  int32_t kind = run_settings.overlay_2_kind;
  if (picture.data == nullptr) {
    picture = block_picture(2);
    kind = run_settings.overlay_kind;
  }
  if (picture.data == nullptr) return;
  if (kind != overlay_kind_gif) {
    BitmapImageView view;
    if (!read_bitmap_image(picture.data, picture.size, &view)) return;
    const int width = dpi_scaled(view.width);
    const int height = dpi_scaled(bitmap_row_count(view));
    const PixelPoint at = place_overlay(run_settings.overlay_place, client->right - client->left,
                                        client->bottom - client->top, width, height, dpi_scaled(placement_margin));
    draw_bitmap(dc, picture.data, picture.size, at.x, at.y, width, height);
    return;
  }
  stop_animation(window);
  image_state.transparent_index = -1;
  make_backdrop({0, 0}, false);
  GifScreen screen;
  if (!read_gif_screen(picture.data, picture.size, &screen)) return;
  if (gif_is_animated(picture.data, picture.size, screen))
    draw_animated_gif(dc, screen, picture, client, window, offscreen);
  else
    draw_still_gif(dc, screen, picture, client, offscreen);
}

int animate_gif(const uint8_t* gif, uint32_t size, int first, UINT_PTR timer, HWND window, int x, int y) {
  KillTimer(window, timer);
  GifScreen screen;
  if (!read_gif_screen(gif, size, &screen)) return 0;
  ImageDecoderState& state = image_state;
  if (first) {
    state.gif = gif;
    state.gif_size = size;
    state.next_frame = static_cast<uint32_t>(screen.blocks);
    state.first_frame = 0;
    state.background_colour = animation_background(screen);
    state.previous_disposal = 0;
    state.overlay_x = x;
    state.overlay_y = y;
  }
  if (state.canvas == nullptr || state.canvas_width != screen.width || state.canvas_height != screen.height)
    return 0;
  GifFrame frame;
  GifFrameResult read = read_gif_frame(gif, size, state.next_frame, screen, &frame);
  if (read == gif_trailer && state.first_frame != 0)
    read = read_gif_frame(gif, size, state.first_frame, screen, &frame);
  // A frame must lie inside the logical screen.
  if (read != gif_frame_read || uint32_t{frame.left} + frame.width > screen.width ||
      uint32_t{frame.top} + frame.height > screen.height || !make_frame_pixels(frame)) {
    state.gif = nullptr;
    return 0;
  }
  if (state.first_frame == 0) state.first_frame = static_cast<uint32_t>(frame.group_start);

  GifCanvas canvas = current_canvas();
  const size_t canvas_bytes = size_t{canvas.width} * canvas.height * 4;
  if (!first && state.previous_disposal == disposal_background)
    fill_gif_canvas(&canvas, state.previous_left, state.previous_top, state.previous_width, state.previous_height,
                    state.background_colour);
  if (!first && state.previous_disposal == disposal_previous)
    std::memcpy(canvas.pixels, state.saved_canvas, canvas_bytes);
  std::memcpy(state.saved_canvas, canvas.pixels, canvas_bytes);

  if (!decode_gif_pixels(gif, size, frame, state.frame_pixels)) {
    state.gif = nullptr;
    return 0;
  }
  compose_gif_frame(frame, state.frame_pixels, 0, 0, &canvas);
  if (!first) {
    HDC dc = GetDC(window);
    if (dc != nullptr) {
      draw_canvas(dc, x, y);
      ReleaseDC(window, dc);
    }
  }
  state.previous_left = frame.left;
  state.previous_top = frame.top;
  state.previous_width = frame.width;
  state.previous_height = frame.height;
  state.previous_disposal = frame.disposal;
  state.next_frame = static_cast<uint32_t>(frame.next);
  // The animation repeats without end, whatever loop count the file gives.
  if (frame.next < size && gif[frame.next] == gif_trailer_byte) state.next_frame = state.first_frame;
  SetTimer(window, timer, uint32_t{frame.delay} * 10, nullptr);
  return 1;
}

void free_image_buffers() {
  free_buffer(&image_state.still_picture);
  free_buffer(&image_state.canvas);
  free_buffer(&image_state.saved_canvas);
  free_buffer(&image_state.frame_pixels);
  free_buffer(&image_state.backdrop);
  image_state.backdrop_width = image_state.backdrop_height = 0;
  image_state.still_picture_size = 0;
  image_state.frame_pixels_size = 0;
  image_state.canvas_width = image_state.canvas_height = 0;
  image_state.gif = nullptr;
}

bool overlay_gif_animated() { return image_state.gif != nullptr; }

void show_next_overlay_frame(UINT_PTR timer, HWND window) {
  animate_gif(image_state.gif, image_state.gif_size, 0, timer, window, image_state.overlay_x, image_state.overlay_y);
}
