#include "ui/win32/progress_bar.h"

#include <windows.h>
#include <commctrl.h>

#include "base/win32/run_state.h"

namespace {

// The bar repaints itself at once on every new position, and under Wine a
// repaint of the progress bar takes longer than installing a small file.
// So the bar is drawn at most every progress_interval_ms (and at the start
// and the end of the range); in between it takes the position with its
// drawing switched off, so that it always holds the latest one.
constexpr uint32_t progress_interval_ms = 100;
int32_t progress_top = 0;
int32_t last_progress_shown = 0;
uint32_t last_progress_tick = 0;

}  // namespace

void set_progress_position(int32_t position) {
  if (progress_bar == nullptr) return;
  const uint32_t now = GetTickCount();
  const bool reaches_end = position >= progress_top && last_progress_shown < progress_top;
  if (position != 0 && !reaches_end && now - last_progress_tick < progress_interval_ms) {
    SendMessageA(progress_bar, WM_SETREDRAW, FALSE, 0);
    SendMessageA(progress_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    SendMessageA(progress_bar, WM_SETREDRAW, TRUE, 0);
    return;
  }
  last_progress_tick = now;
  last_progress_shown = position;
  SendMessageA(progress_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void start_progress_range(int32_t top) {
  if (progress_bar == nullptr) return;
  progress_top = top;
  SendMessageA(progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, top & 0xFFFF));
  set_progress_position(0);
}
