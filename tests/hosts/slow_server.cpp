// Stands in for a COM server program that takes its time to register:
//   slow_server /RegServer
// shows a window titled "Slow Server" and ends (0) when it is closed, or by
// itself after a minute; any other argument (/UnregServer) ends it at once.
// A test cancels setup while the post-install actions wait for it.
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      ExitProcess(3);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || lstrcmpiA(argv[1], "/RegServer") != 0) return 0;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "PendrelSlowServer";
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&window_class);
  HWND window = CreateWindowA("PendrelSlowServer", "Slow Server", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 240, 120,
                              nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
