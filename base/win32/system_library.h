// DLL search hardening. A setup program is often started from a downloads
// folder, where a planted DLL with the name of a system DLL would be loaded
// in its place. So the stub imports only DLLs that the system always takes
// from its own folder, restricts the search at start, and loads every other
// DLL by its full path in the system folder.
#pragma once

#include <windows.h>

// What harden_dll_search could do: the default search limited to the
// system folder (SetDefaultDllDirectories), only the current folder taken
// out (SetDllDirectoryA("")), or nothing (systems without either).
enum DllSearchHardening : int {
  dll_search_unchanged = 0,
  dll_search_without_current_folder = 1,
  dll_search_system_folder_only = 2,
};

// A function of a loaded module by name, cast to its type (the cast goes
// through void*, so that the compiler accepts the change of signature).
// Null when the module or the function is missing.
template <typename Fn>
Fn module_function(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A function of kernel32.dll, looked up at run time because older systems
// lack it; null there.
template <typename Fn>
Fn kernel32_function(const char* name) {
  return module_function<Fn>(GetModuleHandleA("kernel32.dll"), name);
}

// The first thing the stub does; also keeps the result for
// load_common_controls. Both functions are looked up at run time: they
// are missing from older systems.
DllSearchHardening harden_dll_search();

// Loads `name` (e.g. "version.dll") from the system folder by its full
// path; its own dependencies are searched from there too. Null on failure.
HMODULE load_system_library(const char* name);

// The common controls, loaded at run time rather than imported: an import
// is resolved at process start, before the hardening, and the DLLs that
// comctl32 itself imports (uxtheme.dll) would then be searched beside the
// program first. Loaded by name, so that the manifest's side-by-side
// version 6 is taken where the system has one (from Windows XP on), with
// the hardened search for its imports; by full path on older systems.
// Null on failure; an already loaded module is returned as it is.
HMODULE load_common_controls();
