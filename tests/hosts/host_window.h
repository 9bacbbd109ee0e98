// The hidden window of a test host, standing in for the wizard's
// installation page: the parent of a progress bar and status line, and the
// receiver of cancel_message, which asks to cancel as the wizard's cancel
// confirmation does once the run's next message pump delivers it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "base/win32/run_state.h"

constexpr UINT cancel_message = WM_APP + 1;

inline LRESULT CALLBACK host_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == cancel_message) {
    cancel_requested = 1;
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

inline HWND make_host_window() {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = host_window_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "PendrelHostWindow";
  RegisterClassA(&window_class);
  return CreateWindowA("PendrelHostWindow", "", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

// A progress bar (child of `host`), as the installation page has one.
inline HWND make_progress_bar(HWND host) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  return CreateWindowA(PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 100, 10, host, nullptr, GetModuleHandleA(nullptr),
                       nullptr);
}
