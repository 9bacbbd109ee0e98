// Test host for the install loop: packed by pendrel-pack like the stub (it
// carries the stub's resources), it loads its own setup data, prepares the
// run state as the driver does (probes, folders, payload join), removes the
// previous installation's listed items, runs install_files and prints what
// the run then holds, one "key=value" a line:
//   install=1|0 cancel= progress= fonts_added= working_folder= install_folder=
//   pending=... com=... services=... dotnet=...
//   progress_max= progress_pos= status=  (with --progress)
//   install_host [--working DIR] [--previous DIR] [--progress] [--cancel]
// --working sets the working folder (default: a new folder in the system
// temporary folder); --previous the previous installation's folder;
// --progress gives the run a progress bar and status line as the wizard's
// installation page would; --cancel posts a message whose handler asks to
// cancel, as the wizard's cancel confirmation does, during the first pump.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "payload/win32/payload.h"
#include "checks/win32/system_probes.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "install/win32/install.h"

namespace {

void print(const char* key, const char* value) { std::printf("%s=%s\n", key, value != nullptr ? value : ""); }

void start_folders(int argc, char** argv) {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  split_path(exe_folder, sizeof exe_folder, nullptr, 0, exe);
  GetTempPathA(sizeof working_folder, working_folder);
  append_path(working_folder, "install-host-run");
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--working") == 0) lstrcpynA(working_folder, argv[i + 1], sizeof working_folder);
    if (std::strcmp(argv[i], "--previous") == 0)
      lstrcpynA(previous_install_folder, argv[i + 1], sizeof previous_install_folder);
  }
  make_folder_path(working_folder);
  if (run_settings.payload_source == 3 && run_settings.volume_count == 0) {
    lstrcpynA(working_folder, exe_folder, sizeof working_folder);
  }
  resolve_install_folder(is_admin || run_settings.user_destination_folder[0] == '\0'
                             ? run_settings.destination_folder
                             : run_settings.user_destination_folder);
}

constexpr UINT cancel_message = WM_APP + 1;

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == cancel_message) {
    cancel_requested = 1;
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// A hidden window standing in for the installation page.
HWND make_host_window() {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = host_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "PendrelInstallHost";
  RegisterClassA(&window_class);
  return CreateWindowA("PendrelInstallHost", "", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

int has_option(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  os_index = get_os_index();
  is_admin = is_user_admin();
  is_wow64 = is_wow64_process();
  if (!extract_setup_data() || !load_setup_data(setup_data_path)) {
    print("load", "0");
    return 2;
  }
  DeleteFileA(setup_data_path);
  main_window = GetDesktopWindow();
  start_folders(argc, argv);

  if (run_settings.payload_source == 0) {
    const uint32_t error = join_payload_step();
    if (error != 0) {
      std::printf("join_error=%lu\n", static_cast<unsigned long>(error));
      return 3;
    }
  }
  std::printf("delete_previous=%d\n", delete_previous_install_items());

  HWND host = make_host_window();
  if (has_option(argc, argv, "--progress")) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    progress_bar = CreateWindowA(PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 100, 10, host, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    status_line = CreateWindowA("STATIC", "", WS_CHILD, 0, 20, 100, 10, host, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
  }
  if (has_option(argc, argv, "--cancel")) PostMessageA(host, cancel_message, 0, 0);

  const int result = install_files(main_window);
  std::printf("install=%d\n", result);
  std::printf("cancel=%d\n", cancel_requested);
  std::printf("progress=%ld\n", static_cast<long>(install_progress_count));
  std::printf("fonts_added=%d\n", fonts_added);
  std::printf("entered=%d\n", install_entered);
  std::printf("running=%d\n", install_running);
  print("working_folder", working_folder);
  print("install_folder", install_folder);
  print("pending", pending_replacements);
  print("com", com_server_list.text);
  print("services", service_list.text);
  print("dotnet", dotnet_list);
  if (progress_bar != nullptr) {
    std::printf("progress_max=%d\n", static_cast<int>(SendMessageA(progress_bar, PBM_GETRANGE, FALSE, 0)));
    std::printf("progress_pos=%d\n", static_cast<int>(SendMessageA(progress_bar, PBM_GETPOS, 0, 0)));
    char text[MAX_PATH] = {};
    GetWindowTextA(status_line, text, sizeof text);
    print("status", text);
  }
  return result ? 0 : 1;
}
