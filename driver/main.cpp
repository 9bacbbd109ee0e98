// Entry point of the setup stub.
#include <windows.h>

#include "driver/system_library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before anything can load a DLL: no DLL may come from the program's own
  // folder (often a downloads folder) or the current folder.
  harden_dll_search();

  // The run itself is not built yet: a package that starts ends at once.
  return 1;
}
