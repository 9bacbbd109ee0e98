// Test host for the install loop: packed by pendrel-pack like the stub (it
// carries the stub's resources), it loads its own setup data, prepares the
// run state with the driver's own steps (probes, folders, payload join), removes the
// previous installation's listed items, runs install_files and prints what
// the run then holds, one "key=value" a line:
//   install=1|0 cancel= progress= fonts_added= working_folder= install_folder=
//   pending=... com=... services=... dotnet=...
//   progress_max= progress_pos= status=  (with --progress)
//   again=1|0  (with --again)
//   install_host [--working DIR] [--previous DIR] [--progress] [--cancel] [--again]
//   install_host --normal-run
// --working stands in for the run's temporary folder (default: a new folder
// in the system temporary folder), from which the driver's rule chooses the
// working folder; --previous sets the previous installation's folder;
// --progress gives the run a progress bar and status line as the wizard's
// installation page would; --cancel posts a message whose handler asks to
// cancel, as the wizard's cancel confirmation does, during the first pump;
// --again runs the install loop a second time in the same process, after
// the backup folder the first run made is removed (a second run on a
// machine without it). --normal-run runs the stub's own start-up and
// normal run instead and prints the code it returns and the sheet window
// it leaves (run_code= sheet=none|desktop|other).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "tests/hosts/host_options.h"
#include "tests/hosts/host_window.h"
#include "ui/win32/progress_display.h"
#include "uninstall/win32/install_rollback.h"

namespace {

// Options come from argv[1] on: the host takes no command.
constexpr int first_option = 1;

void print(const char* key, const char* value) { std::printf("%s=%s\n", key, value != nullptr ? value : ""); }

// The folders as the normal run chooses them, from a run folder of the
// host's own in place of the dated temporary folder.
void choose_folders(int argc, char** argv) {
  exe_folder_of(exe_folder);
  char run_folder[MAX_PATH] = {};
  GetTempPathA(sizeof run_folder, run_folder);
  append_path(run_folder, "install-host-run");
  if (const char* working = option(argc, argv, "--working", first_option))
    lstrcpynA(run_folder, working, sizeof run_folder);
  if (const char* previous = option(argc, argv, "--previous", first_option))
    lstrcpynA(previous_install_folder, previous, sizeof previous_install_folder);
  make_folder_path(run_folder);
  choose_working_folder(run_folder);
  choose_install_folder();
}

// Removes the backup folder with the files directly in it.
void remove_backup_folder() {
  char pattern[MAX_PATH];
  lstrcpynA(pattern, backup_folder_path, sizeof pattern);
  append_path(pattern, "*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      char path[MAX_PATH];
      lstrcpynA(path, backup_folder_path, sizeof path);
      append_path(path, found.cFileName);
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(backup_folder_path);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (has_flag(argc, argv, "--normal-run", first_option)) {
    start_up();
    std::printf("run_code=%d\n", normal_run());
    print("sheet", sheet_window == nullptr ? "none" : sheet_window == GetDesktopWindow() ? "desktop" : "other");
    return 0;
  }
  probe_system();
  char setup_data_file[path_capacity];
  if (!extract_setup_data(setup_data_file) || !load_setup_data(setup_data_file)) {
    print("load", "0");
    return 2;
  }
  DeleteFileA(setup_data_file);
  main_window = GetDesktopWindow();
  choose_folders(argc, argv);

  // The join step itself does nothing for a payload outside the resources.
  const uint32_t error = join_payload_step();
  if (error != 0) {
    std::printf("join_error=%lu\n", static_cast<unsigned long>(error));
    return 3;
  }
  std::printf("delete_previous=%d\n", delete_previous_install_items());

  HWND host = make_host_window();
  HWND progress_bar = nullptr;
  HWND status_line = nullptr;
  if (has_flag(argc, argv, "--progress", first_option)) {
    progress_bar = make_progress_bar(host);
    status_line = CreateWindowA("STATIC", "", WS_CHILD, 0, 20, 100, 10, host, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    show_progress_in(progress_bar, status_line);
  }
  if (has_flag(argc, argv, "--cancel", first_option)) PostMessageA(host, cancel_message, 0, 0);

  const int result = install_files(main_window);
  // The loop alone, as if its run went on to the end: the files it kept
  // aside go.
  drop_kept_aside_files();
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
  if (has_flag(argc, argv, "--again", first_option)) {
    if (backup_folder_path[0] != '\0') remove_backup_folder();
    std::printf("again=%d\n", install_files(main_window));
  }
  return result ? 0 : 1;
}
