// Test host for the payload: packed by pendrel-pack like a setup program
// (so it carries the setup data, the payload pieces and the other resources), it
// loads its setup data as the stub does, then runs the payload steps the
// driver and the install loop run, and prints what they gave, one
// "name=value" a line.
//
//   payload_host [--work FOLDER] [--exe-folder FOLDER] [--progress] [--cancel] STEP...
//
// Steps: join (the driver's join step: prints join=<internal error or 0>),
// extract (the install loop's extraction phase, run_extraction_phase: by
// the package's payload_source the cabinets from the working folder or the
// executable's folder into working folder + "~pd30", or the volume copy;
// prints extract=1|0), one CABINET (extract_one_cabinet),
// gac (extract_gac_helper; prints gac=1|0 and gac_program=), discard
// (discard_working_files), stat PATH (prints stat=PATH|attributes|last write
// time as a hexadecimal FILETIME, or stat=PATH|missing). --progress gives the phase a progress bar (its
// position is printed at the end); --cancel asks to cancel through a
// window message that the phase's first message pump delivers;
// --cancel-at N (after --progress) asks to cancel the moment the bar is set
// to N or beyond, as a user pressing Cancel while it stands there;
// --exe-folder stands in for the executable's folder (a drive without its
// medium, which no program could start from).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "tests/hosts/host_window.h"
#include "ui/win32/progress_display.h"

namespace {

int32_t cancel_position = -1;
WNDPROC progress_procedure = nullptr;

// The progress bar, subclassed: a position at or past cancel_position asks
// to cancel. One below it stays for longer than the bar waits between two
// positions, so that the next position reaches the bar as well.
LRESULT CALLBACK cancelling_progress_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PBM_SETPOS && cancel_position >= 0) {
    if (static_cast<int32_t>(wparam) >= cancel_position)
      cancel_requested = 1;
    else
      Sleep(display_interval_ms + 10);
  }
  return CallWindowProcA(progress_procedure, window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) {
    std::printf("usage: payload_host [--work FOLDER] [--progress] [--cancel] STEP...\n");
    return 100;
  }
  char setup_data_file[path_capacity];
  if (!extract_setup_data(setup_data_file) || !load_setup_data(setup_data_file)) {
    std::printf("setup data not loaded\n");
    return 101;
  }
  DeleteFileA(setup_data_file);
  exe_folder_of(exe_folder);
  std::snprintf(working_folder, sizeof(working_folder), "%s", "C:\\work\\");
  main_window = GetDesktopWindow();
  HWND host = make_host_window();

  int status = 0;
  HWND progress_bar = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--work") == 0 && i + 1 < argc) {
      std::snprintf(working_folder, sizeof(working_folder), "%s", argv[++i]);
    } else if (std::strcmp(arg, "--exe-folder") == 0 && i + 1 < argc) {
      std::snprintf(exe_folder, sizeof(exe_folder), "%s", argv[++i]);
    } else if (std::strcmp(arg, "--progress") == 0) {
      progress_bar = make_progress_bar(host);
      SendMessageA(progress_bar, PBM_SETRANGE32, 0, 1000);
      show_progress_in(progress_bar, nullptr);
    } else if (std::strcmp(arg, "--cancel-at") == 0 && i + 1 < argc && progress_bar != nullptr) {
      cancel_position = std::atoi(argv[++i]);
      progress_procedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
          progress_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(cancelling_progress_procedure)));
    } else if (std::strcmp(arg, "--cancel") == 0) {
      PostMessageA(host, cancel_message, 0, 0);
    } else if (std::strcmp(arg, "join") == 0) {
      const uint32_t error = join_payload_step();
      std::printf("join=%u\n", error);
      std::printf("working_folder=%s\n", working_folder);
      if (error != 0) status = 1;
    } else if (std::strcmp(arg, "extract") == 0) {
      char extraction_folder[MAX_PATH] = {};
      const int result = run_extraction_phase(main_window, extraction_folder);
      std::printf("extract=%d\n", result);
      if (!result) status = 1;
    } else if (std::strcmp(arg, "one") == 0 && i + 1 < argc) {
      const int result = extract_one_cabinet(argv[++i], main_window);
      std::printf("one=%d\n", result);
      if (!result) status = 1;
    } else if (std::strcmp(arg, "gac") == 0) {
      char program[MAX_PATH] = {};
      const int result = extract_gac_helper(program);
      std::printf("gac=%d\ngac_program=%s\n", result, program);
      if (!result) status = 1;
    } else if (std::strcmp(arg, "stat") == 0 && i + 1 < argc) {
      const char* path = argv[++i];
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        std::printf("stat=%s|%lu|%08lx%08lx\n", path, static_cast<unsigned long>(data.dwFileAttributes),
                    static_cast<unsigned long>(data.ftLastWriteTime.dwHighDateTime),
                    static_cast<unsigned long>(data.ftLastWriteTime.dwLowDateTime));
      else
        std::printf("stat=%s|missing\n", path);
    } else if (std::strcmp(arg, "discard") == 0) {
      std::printf("discard=%d\n", discard_working_files());
    } else {
      std::printf("unknown step %s\n", arg);
      return 100;
    }
  }
  std::printf("cancel_requested=%d\n", cancel_requested);
  std::printf("install_progress_count=%d\n", static_cast<int>(install_progress_count));
  if (progress_bar != nullptr)
    std::printf("progress=%d\n", static_cast<int>(SendMessageA(progress_bar, PBM_GETPOS, 0, 0)));
  return status;
}
