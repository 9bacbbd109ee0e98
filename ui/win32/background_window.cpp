#include "ui/win32/background_window.h"

// For now the window only exists: it paints its class brush.
LRESULT CALLBACK background_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}
