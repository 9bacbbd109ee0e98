// The window behind the wizard: its class name and window procedure. The
// driver registers the class and creates the window.
#pragma once

#include <windows.h>

inline constexpr char background_window_class[] = "PD30BackgroundClass";

LRESULT CALLBACK background_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
