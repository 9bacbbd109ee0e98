// What the installation page shows of the install: its progress bar and
// status line, moved by the install loop and the payload phases. Each call
// does nothing while the page is not shown.
//
// Under Wine every new position or text is a round trip to the window
// system and a repaint, which take longer than installing a small file (a
// repaint of the bar, several milliseconds on a busy machine). So both are
// shown at most every display_interval_ms, often enough for the bar to
// move smoothly and the names to be read: what comes in between is held,
// and the next call that is due, or show_progress_now, shows the latest
// of it.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr uint32_t display_interval_ms = 200;

// The controls the progress goes to: the installation page's bar and status
// line, given by the page procedure when the page is made and taken back
// (null, null) when it goes; a test host gives controls of its own. Either
// may be null.
void show_progress_in(HWND bar, HWND status);
bool progress_bar_shown();
bool status_line_shown();

// The bar at `position`; the end of its range shows at once.
void set_progress_position(int32_t position);

// The range 0..top (the control keeps 16 bits of it), the bar back at 0.
void start_progress_range(int32_t top);

// `text` in the status line; with `at_once` it shows without waiting for
// the interval (a file whose copy may itself take longer than that).
void show_status_text(const char* text, bool at_once);

// Shows the held position and text: at the end of a phase, and before a
// question, so that the page names the file it is about.
void show_progress_now();
