#include "ui/win32/progress_display.h"

#include <windows.h>
#include <commctrl.h>

namespace {

HWND progress_bar = nullptr;
HWND status_line = nullptr;

int32_t progress_top = 0;
int32_t held_position = 0;
int32_t shown_position = 0;
uint32_t position_tick = 0;  // GetTickCount when the bar last took a position

char held_status[MAX_PATH] = {};
bool status_held = false;
uint32_t status_tick = 0;

// Unsigned subtraction survives the wrap of GetTickCount: from 0xFFFFFFF0 to 0xB8 is 200 ms, which
// is due.
bool is_due(uint32_t since) { return GetTickCount() - since >= display_interval_ms; }

void show_position(int32_t position) {
  held_position = shown_position = position;
  position_tick = GetTickCount();
  SendMessageA(progress_bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void show_status() {
  status_held = false;
  status_tick = GetTickCount();
  SetWindowTextA(status_line, held_status);
}

}  // namespace

void show_progress_in(HWND bar, HWND status) {
  progress_bar = bar;
  status_line = status;
}

bool progress_bar_shown() { return progress_bar != nullptr; }

bool status_line_shown() { return status_line != nullptr; }

void set_progress_position(int32_t position) {
  if (progress_bar == nullptr) return;
  // True only while the bar shows less than the top, so repeated calls at the end wait for the
  // interval again.
  const bool reaches_end = position >= progress_top && shown_position < progress_top;
  if (reaches_end || is_due(position_tick))
    show_position(position);
  else
    held_position = position;
}

void start_progress_range(int32_t top) {
  if (progress_bar == nullptr) return;
  progress_top = top;
  SendMessageA(progress_bar, PBM_SETRANGE, 0, MAKELPARAM(0, top & 0xFFFF));
  show_position(0);
}

void show_status_text(const char* text, bool at_once) {
  if (status_line == nullptr) return;
  // The copy lets the caller reuse its buffer while the text is held; text beyond 259 characters
  // is cut.
  lstrcpynA(held_status, text, sizeof held_status);
  status_held = true;
  if (at_once || is_due(status_tick)) show_status();
}

void show_progress_now() {
  if (progress_bar != nullptr && held_position != shown_position) show_position(held_position);
  if (status_line != nullptr && status_held) show_status();
}
