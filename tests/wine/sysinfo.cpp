// Prints what Windows reports to a 32-bit program, one "name=value" a line,
// so the rig's own tests can check the prefixes it makes.
#include <windows.h>

#include <cstdio>

int main() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  std::printf("platform=%lu\n", version.dwPlatformId);
  std::printf("version=%lu.%lu\n", version.dwMajorVersion, version.dwMinorVersion);

  BOOL wow64 = FALSE;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto is_wow64 = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  if (is_wow64 != nullptr) is_wow64(GetCurrentProcess(), &wow64);
  std::printf("wow64=%d\n", wow64 ? 1 : 0);
  return 0;
}
