// Entry point of the setup stub.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The run itself is not built yet: a package that starts ends at once.
  return 1;
}
