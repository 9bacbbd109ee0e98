// Shared-library counts: HKLM "...\CurrentVersion\SharedDLLs", one REG_DWORD
// per installed path, raised once per install.
#include <windows.h>

#include "base/win32/registry_access.h"
#include "install/win32/install.h"

void add_shared_dll_reference(const char* destination, int view64) {
  const REGSAM access = full_registry_access(view64);
  HKEY version_key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, nullptr, 0,
                      access, nullptr, &version_key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  HKEY shared_key = nullptr;
  if (RegCreateKeyExA(version_key, "SharedDLLs", 0, nullptr, 0, access, nullptr, &shared_key, nullptr) !=
      ERROR_SUCCESS) {
    RegCloseKey(version_key);
    return;
  }
  // A missing value, or one of another type or size, counts as 0.
  DWORD count = 0;
  DWORD type = 0;
  DWORD size = sizeof count;
  if (RegQueryValueExA(shared_key, destination, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
          ERROR_SUCCESS ||
      size != sizeof count) {
    count = 0;
  }
  ++count;
  RegSetValueExA(shared_key, destination, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
  RegCloseKey(shared_key);
  RegCloseKey(version_key);
}
