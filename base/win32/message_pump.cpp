#include "base/win32/message_pump.h"

#include <windows.h>
#include <prsht.h>

#include "base/win32/run_state.h"

void pump_messages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (sheet_window != nullptr && IsWindow(sheet_window) &&
        SendMessageA(sheet_window, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
      // The sheet has already handled this message; dispatching it too would process it twice.
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

uint32_t last_pump_tick = 0;

void pump_messages_when_due() {
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFFC to 8 it gives 12.
  const uint32_t now = GetTickCount();
  if (now - last_pump_tick < pump_interval_ms) return;
  pump_messages();
  last_pump_tick = GetTickCount();
}

void pump_dialog_messages(HWND dialog) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageA(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
