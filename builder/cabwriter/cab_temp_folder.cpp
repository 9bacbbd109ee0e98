/*
 * Puts a cabinet set on disk in a fresh folder by building it in memory first, so a failed build
 * leaves no folder to clean up.
 */
#include "builder/cabwriter/cab_temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

std::string cab_make_temp_folder(const std::string& tag) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (tag + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return "";
  return std::string(buffer.data());
}

int cab_remove_folder(const std::string& folder) {
  std::error_code ec;
  // The error_code overload does not throw on file errors; a folder that is already gone counts as
  // success.
  std::filesystem::remove_all(folder, ec);
  return ec ? 0 : 1;
}

int cab_write_set_to_temp(const CabDescription& description, const CabOptions& options,
                          const std::string& tag, std::string* folder, CabSet* set) {
  // Stays empty on failure, as the path is stored last.
  folder->clear();
  if (!cab_build(description, options, set)) return 0;
  std::string made = cab_make_temp_folder(tag);
  if (made.empty()) {
    set->error = "cannot make a temporary folder";
    return 0;
  }
  if (!cab_write_files(*set, made)) {
    cab_remove_folder(made);
    set->error = "cannot write the cabinets";
    return 0;
  }
  *folder = made;
  return 1;
}
