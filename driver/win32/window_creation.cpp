// The background window: its class and the window of the package's
// background mode. It owns the wizard and every message of the run.
#include <windows.h>

#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "ui/win32/background_window.h"

namespace {

constexpr int program_icon_id = 102;
// Background modes: 0 a visible framed window titled background_title,
// 1 a caption-less full-screen popup, 2 and more a hidden owner.
constexpr int32_t background_framed = 0;
constexpr int32_t background_popup = 1;
constexpr int32_t background_hidden_mode = 2;  // and above: never shown
constexpr DWORD framed_style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
constexpr DWORD popup_style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS;

// Needs app_instance and app_icon filled in first, since both go into the class. The brush from
// GetSysColorBrush belongs to the system, so nothing here has to delete it.
int register_background_class() {
  WNDCLASSA window_class = {};
  window_class.style = CS_VREDRAW | CS_HREDRAW;
  window_class.lpfnWndProc = background_window_procedure;
  window_class.hInstance = app_instance;
  window_class.hIcon = app_icon;
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(run_settings.background_color_index);
  window_class.lpszClassName = background_window_class;
  return RegisterClassA(&window_class) != 0;
}

// Modes 0 and 1 get a window of the primary screen's size that is then maximized. Every other
// value, negative ones included, takes the first branch, whose style lacks WS_VISIBLE, so that
// window exists without being shown.
HWND create_window_of_mode(int32_t mode) {
  if (mode != background_framed && mode != background_popup)
    return CreateWindowExA(0, background_window_class, "", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, 0, nullptr,
                           nullptr, app_instance, nullptr);
  const char* title = mode == background_framed ? run_settings.background_title : "";
  HWND window = CreateWindowExA(0, background_window_class, title, mode == background_framed ? framed_style : popup_style,
                                0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                app_instance, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOWMAXIMIZED);
  return window;
}

}  // namespace

uint32_t create_background_window() {
  app_instance = GetModuleHandleA(nullptr);
  if (app_icon == nullptr) app_icon = LoadIconA(app_instance, MAKEINTRESOURCEA(program_icon_id));
  if (!register_background_class()) return internal_error_background_class;
  // A quiet run's background stays hidden: it only owns what follows.
  HWND window = create_window_of_mode(quiet_run() ? background_hidden_mode : run_settings.background_mode);
  if (window == nullptr) return internal_error_background_window;
  main_window = window;
  return 0;
}
