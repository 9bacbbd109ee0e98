/*
 * Resolves the process's own /proc link; failure gives an empty string.
 */
#include <filesystem>

#include "builder/shipped_program.h"

std::string running_program_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
