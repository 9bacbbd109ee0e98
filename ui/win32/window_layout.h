// Placement and custom-font rescaling shared by the dialogs and the wizard.
#pragma once

#include <windows.h>

#include "base/settings_record.h"
#include "ui/window_geometry.h"

// The display's DPI (LOGPIXELSY of the screen, read at the first call and
// kept).
int32_t screen_dpi();
// A length in 96-DPI pixels on this display (the identity at 96 DPI), and
// a length on this display in 96-DPI pixels.
int32_t dpi_scaled(int32_t value);
int32_t dpi_unscaled(int32_t value);

// Puts a top-level window at the bottom-right corner of the desktop when the
// package asks for it (place_windows_bottom_right), else centres it on the
// screen. The window keeps its size and is not repainted.
void place_window(HWND window);

// The package's custom font when use_custom_font is set, else null; its
// size, given in 96-DPI pixels, scaled to the display. The caller owns the
// font.
HFONT create_custom_font(const SettingsRecord* settings);

// Gives a window and its direct children the font and rescales them by the
// ratio of the new font's character size to the window's current one: the
// window's client area (the window keeping its centre), and each child's
// edges in the parent's client coordinates.
void apply_custom_font(HWND window, HFONT font);

// The character cell of a font as `window` draws it (null: the system font).
FontCell measure_font(HWND window, HFONT font);

// Rescales a window (keeping its centre) and its direct children by the
// ratio of two character cells; with a font, gives it to each of them too.
void rescale_window_and_children(HWND window, FontCell from, FontCell to, HFONT font);
