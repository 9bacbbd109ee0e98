#include "driver/win32/common_controls.h"

#include <windows.h>

#include "base/win32/run_state.h"
#include "base/win32/system_library.h"

namespace {

// DLLVERSIONINFO without shlwapi's header: five 32-bit fields, 20 bytes.
struct DllVersionInfo {
  DWORD size;
  DWORD major;
  DWORD minor;
  DWORD build;
  DWORD platform;
};
static_assert(sizeof(DllVersionInfo) == 20);

}  // namespace

uint32_t check_common_controls_version() {
  if (comctl_version != comctl_version_not_read) return comctl_version;

  // Only a module that is already loaded is asked: the manifest binds the
  // process to version 6 where the system has it, and loading the DLL here
  // by name could pick up another copy.
  uint32_t result = 0x00040000;
  HMODULE comctl = GetModuleHandleA("COMCTL32.DLL");
  using DllGetVersionFn = HRESULT(CALLBACK*)(DllVersionInfo*);
  auto get_version = module_function<DllGetVersionFn>(comctl, "DllGetVersion");
  if (get_version != nullptr) {
    DllVersionInfo info = {};
    info.size = sizeof info;
    if (SUCCEEDED(get_version(&info))) result = info.major * 65536 + (info.minor & 0xFFFF);
  }
  comctl_version = result;
  return result;
}
