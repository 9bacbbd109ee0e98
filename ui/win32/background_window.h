// The window behind the wizard: its class name, its window procedure
// (paint, close request, destruction, the overlay's animation) and the
// text placement it draws with. The driver registers the class and
// creates the window.
#pragma once

#include <windows.h>

#include <cstdint>

inline constexpr char background_window_class[] = "PD30BackgroundClass";

LRESULT CALLBACK background_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

// Draws `text` as one block in `rect` at one of the thirteen placements
// (0-12: the corners, the top and bottom centres, the same with a 10-pixel
// margin from the edges, and the centre), in the device context's font and
// colours, without clipping.
void draw_placed_text(HDC dc, const RECT* rect, const char* text, int32_t place);
