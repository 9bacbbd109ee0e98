// Entry point of the setup stub.
#include <windows.h>

#include "driver/command_line.h"
#include "driver/win32/setup_run.h"
#include "base/win32/system_library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  // Before anything can load a DLL: no DLL may come from the program's own
  // folder (often a downloads folder) or the current folder.
  harden_dll_search();

  start_up();
  const char* pending_path = continuation_path(command_line);
  if (pending_path != nullptr) return continuation_run(pending_path);
  return normal_run();
}
