// Test host for the background window: packed by pendrel-pack like the stub
// (it carries the stub's resources), it loads its own setup data, creates
// the background window with the driver's window creation and runs the
// message loop until the window asks to end it, then destroys the window
// as the driver does after the wizard. Once the window has been painted
// the host titles it "background painted". It prints one "key=value" a
// line:
//   load=1|0  window=0|ERROR  quit=1  install_done=0|1
//   background_host [--install-done]
// --install-done marks the installation as over, so that a close request
// ends the loop without asking.
#include <windows.h>

#include <cstdio>

#include "base/win32/run_outcome.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "tests/hosts/host_options.h"
#include "ui/win32/imaging.h"

namespace {

constexpr int first_option = 1;

}  // namespace

int main(int argc, char** argv) {
  probe_system();
  char setup_data_file[path_capacity] = {};
  const int loaded = extract_setup_data(setup_data_file) && load_setup_data(setup_data_file);
  DeleteFileA(setup_data_file);
  std::printf("load=%d\n", loaded);
  if (!loaded) return 1;
  if (has_flag(argc, argv, "--install-done", first_option)) note_install_done();
  const uint32_t error = create_background_window();
  std::printf("window=%lu\n", static_cast<unsigned long>(error));
  std::fflush(stdout);
  if (error != 0) return 1;
  // Painted once before the loop, then retitled, so that a robot can wait
  // for the painted window (the popup shows no title).
  UpdateWindow(main_window);
  GdiFlush();
  SetWindowTextA(main_window, "background painted");
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  std::printf("quit=1\ninstall_done=%d\n", run_outcome().install_done ? 1 : 0);
  DestroyWindow(main_window);
  release_setup_data();
  free_image_buffers();
  return 0;
}
