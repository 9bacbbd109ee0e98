// show_message: the one way the run asks or tells the user something. Each
// entry of the message table is shown as a system message box or as the
// request dialog; the answer is the code of the button that closed it.
#pragma once

#include <windows.h>

#include <cstdint>

// Shows entry `index` with `owner` as owner; `number` goes into the text of
// an entry with format_number. A suppressed entry (or an index outside the
// table) answers answer_ok without a window.
int show_message(int index, HWND owner, uint32_t number);
int show_message(int index, HWND owner);

// The last internal error shown (message_internal_error): its number, 1
// for one without a number, 0 when none was shown. The exit code asks.
uint32_t last_internal_error_shown();

// The restart question (message_restart_request), owned by `owner`: the
// answer, and in *restart_now whether "restart now" was selected when an
// answer button closed it (false when the entry is suppressed).
int show_restart_request(HWND owner, bool* restart_now);

// A silent install's stand-in for a message: the run log gets entry
// `index` (with `path` when it has one, else null) as the message that
// would have been shown; the caller's next line says what it did instead.
void log_unshown_message(int index, const char* path);

// show_message_with_path (show_message when `path` is null), except in a
// silent install: there nothing is shown, the message is logged as not
// shown, and the answer is 0 (no button has that code).
int show_message_unless_silent(int index, HWND owner, const char* path);

// Shows entry `index` with a copy of `path` in the request dialog's path
// field: message_path points at a copy of its own, so that an edit of the
// field never reaches the caller's text.
int show_message_with_path(int index, HWND owner, const char* path, uint32_t number = 0);

// Shows entry `index` with `text` as its text for this one call (for a text
// the caller formatted itself, as the volume number of message_insert_volume); the
// entry's own text pointer is put back afterwards.
int show_message_with_text(int index, HWND owner, const char* text);

// The request dialog (template IDD_REQUEST) for entry `index`; returns the answer of
// the button pressed, or -1 when the dialog could not be created. For
// message_restart_request the choice goes into *restart_now (when not null).
int run_request_dialog(HWND owner, int index, bool* restart_now);
