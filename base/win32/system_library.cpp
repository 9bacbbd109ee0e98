#include "base/win32/system_library.h"

#include "base/windows_versions.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"

namespace {

// What harden_dll_search achieved; load_common_controls chooses by it.
DllSearchHardening dll_search_hardening = dll_search_unchanged;

DllSearchHardening restrict_search() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);

  // LOAD_LIBRARY_SEARCH_SYSTEM32; the headers of old SDKs lack the name.
  constexpr DWORD search_system32 = 0x00000800;
  auto set_default = kernel32_function<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
  if (set_default != nullptr && set_default(search_system32)) return dll_search_system_folder_only;

  // Older systems still search the program's folder first; the empty string
  // only takes the current folder out. load_system_library covers the rest.
  auto set_directory = kernel32_function<SetDllDirectoryFn>("SetDllDirectoryA");
  if (set_directory != nullptr && set_directory("")) return dll_search_without_current_folder;
  return dll_search_unchanged;
}

}  // namespace

DllSearchHardening harden_dll_search() {
  const DllSearchHardening result = restrict_search();
  dll_search_hardening = result;
  return result;
}

HMODULE load_system_library(const char* name) {
  char path[path_capacity] = {};
  const UINT length = GetSystemDirectoryA(path, path_capacity);
  if (length == 0 || length >= path_capacity) return nullptr;
  const size_t name_length = lstrlenA(name);
  if (length + 1 + name_length + 2 > path_capacity) return nullptr;
  append_path(path, name);
  // The altered search path makes the DLL's own imports resolve from the
  // system folder too, not from the program's folder.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE load_common_controls() {
  HMODULE loaded = GetModuleHandleA("comctl32.dll");
  if (loaded != nullptr) return loaded;
  if (dll_search_hardening == dll_search_system_folder_only || os_index >= windows_xp) {
    return LoadLibraryA("comctl32.dll");
  }
  return load_system_library("comctl32.dll");
}
