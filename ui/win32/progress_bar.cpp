#include "ui/win32/progress_bar.h"

#include <windows.h>
#include <commctrl.h>

#include "base/win32/run_state.h"

void set_progress_position(int32_t position) {
  if (progress_bar != nullptr) SendMessageA(progress_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void start_progress_range(int32_t top) {
  if (progress_bar == nullptr) return;
  SendMessageA(progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, top & 0xFFFF));
  set_progress_position(0);
}
