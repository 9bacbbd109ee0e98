#include "base/win32/drive_tests.h"

#include <windows.h>

#include "base/win32/system_library.h"

namespace {

// "WNetGetUniversalNameA" of mpr.dll, looked up by the first network-path
// test; null where the DLL or the function is missing.
using UniversalNameFn = DWORD(WINAPI*)(LPCSTR, DWORD, LPVOID, LPDWORD);
struct UniversalNameFunction {
  bool looked_up;  // the look-up has been made
  UniversalNameFn get;
};
UniversalNameFunction universal_name_function = {};

UINT drive_type_of(const char* path) {
  const char root[4] = {path[0], ':', '\\', '\0'};
  return GetDriveTypeA(root);
}

}  // namespace

int drive_is_removable_or_cdrom(const char* path) {
  const UINT type = drive_type_of(path);
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

int drive_is_removable(const char* path) { return drive_type_of(path) == DRIVE_REMOVABLE; }

int drive_is_fixed(const char* path) { return drive_type_of(path) == DRIVE_FIXED; }

int drive_is_ready(const char* path) {
  if (!drive_is_removable_or_cdrom(path)) return 1;
  const char dot[5] = {path[0], ':', '\\', '.', '\0'};
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD attributes = GetFileAttributesA(dot);
  SetErrorMode(old_mode);
  return attributes != INVALID_FILE_ATTRIBUTES;
}

int is_network_path(const char* path) {
  // mpr.dll is no DLL the system always takes from its own folder: it is
  // loaded by full path, once, and kept.
  UniversalNameFunction& function = universal_name_function;
  if (!function.looked_up) {
    function.looked_up = true;
    HMODULE mpr = load_system_library("mpr.dll");
    if (mpr != nullptr) {
      function.get = module_function<UniversalNameFn>(mpr, "WNetGetUniversalNameA");
    }
  }
  if (function.get == nullptr) return 0;

  // The record is followed by the name it points at.
  union {
    UNIVERSAL_NAME_INFOA info;
    char bytes[260];
  } buffer = {};
  DWORD size = sizeof buffer.bytes;
  if (function.get(path, UNIVERSAL_NAME_INFO_LEVEL, &buffer, &size) != NO_ERROR) return 0;
  const char* name = buffer.info.lpUniversalName;
  return name != nullptr && name[0] == '\\' && name[1] == '\\';
}
