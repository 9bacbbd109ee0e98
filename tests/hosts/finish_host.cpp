// Test host for the finish step, packed by pendrel-pack like the stub (it
// carries the stub's resources): it loads its own setup data, sets the run
// state as the driver would and calls one operation, printing
// "name=value" lines:
//   finish [--pending LIST] [--restart] [--fonts-added] [--previous FOLDER]
//                         finish_installation (restart_pending with
//                         --restart; pending_replacements from --pending)
//   command N             build_program_command of entry N without launching
//   replay FILE           replay_pending_operations, then what it restored
//   replace DEST [NEW]    replace_on_restart
//   components            read_component_record of every component, then
//                         run_component_programs over all of them
//   wait COMMAND          run_program waiting for COMMAND, with the visible
//                         window "Waiting host" (a text control, id 100) as
//                         main_window, for a robot to talk to meanwhile
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/win32/run_program.h"
#include "base/win32/run_outcome.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "finish/win32/finish_step.h"
#include "finish/win32/program_launch.h"
#include "finish/win32/replace_on_restart.h"
#include "tests/hosts/host_options.h"
#include "tests/hosts/host_window.h"

namespace {

const char* text_or_none(const char* text) { return text != nullptr ? text : "(none)"; }

void start_run_state(int argc, char** argv) {
  probe_system();
  exe_folder_of(exe_folder);
  char setup_data_file[path_capacity];
  if (extract_setup_data(setup_data_file) && load_setup_data(setup_data_file)) DeleteFileA(setup_data_file);
  make_run_temp_folder();
  choose_working_folder(run_temp_folder);
  choose_install_folder();
  if (const char* previous = option(argc, argv, "--previous"))
    lstrcpynA(previous_install_folder, previous, sizeof previous_install_folder);
  main_window = GetDesktopWindow();
  std::printf("os_index=%ld\ninstall_folder=%s\nrun_temp_folder=%s\n", static_cast<long>(os_index), install_folder,
              run_temp_folder);
}

int finish(int argc, char** argv) {
  if (const char* list = option(argc, argv, "--pending")) pending_replacements = heap_copy(list);
  if (has_flag(argc, argv, "--restart")) note_restart_accepted(false);
  fonts_added = has_flag(argc, argv, "--fonts-added");
  std::printf("result=%d\n", finish_installation(GetModuleHandleA(nullptr)));
  return 0;
}

int command(int entry) {
  char line[program_command_capacity];
  char folder[path_capacity];
  int redirection = 0;
  const int built = build_program_command(entry, 0, line, folder, &redirection);
  std::printf("built=%d\ncommand=%s\nfolder=%s\nredirection=%d\n", built, line, folder, redirection);
  return 0;
}

int replay(const char* path) {
  const int result = replay_pending_operations(path);
  std::printf("result=%d\nfonts_added=%d\ninstall_folder=%s\nbackup_folder=%s\nproduct_name=%s\n", result,
              fonts_added, install_folder, backup_folder_path, text_or_none(run_strings.product_name));
  std::printf("pending=%s\n", text_or_none(pending_replacements));
  return 0;
}

int components() {
  const int32_t count = run_settings.component_count;
  chosen_components.records = static_cast<ComponentRecord*>(std::calloc(count > 0 ? count : 1, sizeof(ComponentRecord)));
  for (int32_t n = 0; n < count; ++n) {
    ComponentRecord& record = chosen_components.records[n];
    const int read = read_component_record(&record, n);
    std::printf("record%ld=%d|%s|%s|%s|%s|%ld|%ld|%ld|%ld\n", static_cast<long>(n), read, record.icon_path,
                record.program_path, record.data_path, record.options, static_cast<long>(record.icon_embedded),
                static_cast<long>(record.program_embedded), static_cast<long>(record.data_embedded),
                static_cast<long>(record.redirection));
    if (!read) return 0;
    chosen_components.count = n + 1;
  }
  std::printf("run=%d\n", run_component_programs());
  return 0;
}

int wait_with_window(const char* command) {
  HWND window = make_host_window();
  SetWindowTextA(window, "Waiting host");
  CreateWindowA("STATIC", "waiting", WS_CHILD | WS_VISIBLE, 10, 10, 150, 20, window,
                reinterpret_cast<HMENU>(100), GetModuleHandleA(nullptr), nullptr);
  ShowWindow(window, SW_SHOW);
  main_window = window;
  std::printf("waited=%d\n", run_program(command, 1, 0, SW_SHOW, nullptr, 0));
  DestroyWindow(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  start_run_state(argc, argv);
  const char* mode = argv[1];
  if (std::strcmp(mode, "finish") == 0) return finish(argc, argv);
  if (std::strcmp(mode, "command") == 0 && argc > 2) return command(std::atoi(argv[2]));
  if (std::strcmp(mode, "replay") == 0 && argc > 2) return replay(argv[2]);
  if (std::strcmp(mode, "replace") == 0 && argc > 2) {
    std::printf("result=%d\n", replace_on_restart(argv[2], argc > 3 ? argv[3] : nullptr));
    return 0;
  }
  if (std::strcmp(mode, "components") == 0) return components();
  if (std::strcmp(mode, "wait") == 0 && argc > 2) return wait_with_window(argv[2]);
  return 2;
}
