#include <windows.h>

#include <filesystem>
#include <vector>

#include "builder/shipped_program.h"

std::string running_program_path() {
  // The buffer grows until the whole path fits (long paths pass MAX_PATH).
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      // A path the ANSI code page cannot spell is no path the tools can open.
      try {
        return std::filesystem::path(path.data()).string();
      } catch (const std::exception&) {
        return "";
      }
    }
    path.resize(path.size() * 2);
  }
}
