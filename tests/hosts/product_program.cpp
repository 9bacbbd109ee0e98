// Stands in for a running copy of a product that setup must end:
//   product_program closes|ignores|windowless READY_PATH
// "closes": a window that ends the program on WM_CLOSE (exit code 7);
// "ignores": a window that ignores WM_CLOSE; "windowless": no window at
// all. READY_PATH is written once the program is set up. It ends by itself
// after two minutes (exit code 3), so that no test leaves it behind.
// Built for 32-bit and for 64-bit Windows.
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT_PTR give_up_timer = 1;
int ignore_close = 0;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (!ignore_close) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(7);
      return 0;
    case WM_TIMER:
      ExitProcess(3);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void write_ready(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (std::strcmp(argv[1], "windowless") == 0) {
    write_ready(argv[2]);
    Sleep(120000);
    return 3;
  }
  ignore_close = std::strcmp(argv[1], "ignores") == 0;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "PendrelProductProgram";
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&window_class);
  HWND window = CreateWindowA("PendrelProductProgram", "Product program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  SetTimer(window, give_up_timer, 120000, nullptr);
  write_ready(argv[2]);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}
