/*
 * Lists candidate folders from the environment variable or from the running tool's place, and
 * returns the first regular file; folder order is precedence.
 */
#include "builder/shipped_program.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

std::string find_shipped_program(const std::string& file_name, std::string* looked) {
  std::vector<fs::path> folders;
  const char* chosen = std::getenv(shipped_programs_variable);
  if (chosen != nullptr && *chosen) {
    folders.emplace_back(chosen);
  } else if (const std::string program = running_program_path(); !program.empty()) {
    const fs::path self = fs::path(program).parent_path();
    folders = {self / ".." / "windows" / "driver", self / ".." / "driver", self / ".." / "share" / "pendrel", self};
  }
  looked->clear();
  if (folders.empty()) *looked = "(this program's own folder is unknown)";
  std::error_code ec;
  for (const fs::path& folder : folders) {
    const fs::path candidate = (folder / file_name).lexically_normal();
    // An error counts as not found, so the search goes on. On success `looked` may still hold
    // folders tried earlier; it matters only with an empty result.
    if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    *looked += (looked->empty() ? "" : ", ") + candidate.string();
  }
  return "";
}
