// Test COM server: its DllRegisterServer records "registered|<its own
// path>" in the call log and returns S_OK; DllUnregisterServer records
// "unregistered|<path>".
#include <windows.h>

#include "tests/hosts/call_log.h"

namespace {
HMODULE self = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(self, path, sizeof path);
  record_call("registered", path);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(self, path, sizeof path);
  record_call("unregistered", path);
  return S_OK;
}
