#include <windows.h>

#include <cstring>

#include "actions/win32/com_services.h"
#include "actions/row_text.h"
#include "actions/win32/run_program.h"
#include "actions/service_rows.h"
#include "checks/win32/system_probes.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"

namespace {

using RegisterServerFn = HRESULT(STDAPICALLTYPE*)();

int register_in_process(const char* path) {
  HMODULE library = LoadLibraryA(path);
  if (library == nullptr) return 0;
  int result = 0;
  auto entry = module_function<RegisterServerFn>(library, "DllRegisterServer");
  if (entry != nullptr) result = entry() == S_OK;
  FreeLibrary(library);
  return result;
}

// 64-bit items go through the 64-bit system folder's tools, with
// redirection off for the whole start (so the batch file's command
// interpreter and regsvr32 are the 64-bit ones).
void register_64bit(const char* path, const char* folder) {
  if (!is_wow64) return;
  char command[1024];
  redirection_off();
  char system[MAX_PATH];
  int built = path_ends_with_exe(path)
                  ? com_server_program_command(path, command, sizeof command)
                  : GetSystemDirectoryA(system, sizeof system) > 0 &&
                        regsvr32_command(system, path, command, sizeof command);
  if (built) run_program(command, 1, 1, SW_HIDE, folder, 0);
  redirection_restore();
}

}  // namespace

int register_com_server(char* item) {
  int is_64bit = 0;
  split_com_item(item, &is_64bit);
  char folder[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, item);
  HRESULT com = CoInitialize(nullptr);
  int result = 0;
  if (is_64bit) {
    register_64bit(item, folder);
  } else if (path_ends_with_exe(item)) {
    char command[1024];
    if (com_server_program_command(item, command, sizeof command)) run_program(command, 1, 0, SW_HIDE, folder, 0);
  } else {
    result = register_in_process(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  // A server registered by a program (its own, or regsvr32 for the 64-bit
  // view) reports nothing back.
  log_line("com server %s: %s", item, is_64bit || path_ends_with_exe(item) ? "program run" : result ? "registered" : "failed");
  return result;
}
