// pump_messages: removes every waiting window message of the thread,
// offering each to the wizard sheet's dialog handling first. Long work
// calls it between items; cancel_requested may be set by the handlers.
#pragma once

#include <windows.h>

#include <cstdint>

void pump_messages();

// pump_messages when at least pump_interval_ms have passed since this last
// pumped, for loops that would pump once per file: each pump is a round
// trip to the window system (under Wine it costs more than creating the
// file does), and a 10 ms delay is not something a user can notice.
constexpr unsigned pump_interval_ms = 10;
void pump_messages_when_due();
// GetTickCount of pump_messages_when_due's last pump; set and read only by
// it.
extern uint32_t last_pump_tick;

// Removes every waiting message of the thread, offering each to `dialog`'s
// keyboard handling (IsDialogMessage) first when it is a window: the wait
// for the previous-installation search and the searches themselves, whose
// modeless dialog is no wizard sheet.
void pump_dialog_messages(HWND dialog);
