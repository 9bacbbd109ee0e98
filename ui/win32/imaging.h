// The background window's pictures: the built-in gradient, the package's
// background picture, the overlay picture (a bitmap or a GIF, possibly
// animated) and the image decoder's buffers.
#pragma once

#include <windows.h>

#include <cstdint>

// The timer of the overlay's animation on the background window.
constexpr UINT_PTR animation_timer = 500;

// 1 on a display that shows a palette (256 colours or fewer).
bool is_palette_display(HDC dc);

// On a palette display: realises in `window_dc` (the window's own) the
// colour table of the picture the background is filled with (the palette
// gradient or the background picture, else an overlay bitmap of 8 bits or
// less), so that the system palette holds its colours before anything is
// drawn off-screen. Returns the palette (the caller selects the previous
// one back and deletes it), or null.
HPALETTE realize_background_palette(HDC window_dc);

// The built-in vertical gradient over the client area of `window`:
// "GBLUE256" side by side on a palette display, else "GBLUE" stretched.
void draw_gradient(HDC dc, HWND window);

// The package's background picture (the true-colour variant on a
// true-colour display when there is one), stretched or side by side.
void draw_background_picture(HDC dc, bool palette_display, const RECT* client);

// The overlay picture at its placement. A transparent GIF shows the
// background drawn so far into `offscreen` (selected into `dc`) through its
// transparent pixels; an animated GIF has its first frame drawn and its
// timer armed.
void draw_overlay_picture(HDC dc, bool palette_display, const RECT* client, HWND window, HBITMAP offscreen);

// Shows the next frame of the animated `gif` (`size` bytes) at (x, y) of
// `window` and arms `timer` with its delay. With `first` the animation
// starts: its first frame is composed into the canvas but not drawn. 0 when
// a frame cannot be read or decoded (the timer stays off).
int animate_gif(const uint8_t* gif, uint32_t size, int first, UINT_PTR timer, HWND window, int x, int y);

// An animated overlay GIF was drawn (by draw_overlay_picture); its next
// frame goes through show_next_overlay_frame, at its place, with animate_gif.
bool overlay_gif_animated();
void show_next_overlay_frame(UINT_PTR timer, HWND window);

// Frees the decoder's five work buffers (clean-up).
void free_image_buffers();
