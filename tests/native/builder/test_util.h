// Small file and process helpers for the builder tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "base/package_resources.h"
#include "builder/package_description.h"

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct CommandResult {
  int status;  // exit code, or -1 when it did not exit normally
  std::string output;  // stdout and stderr together
};

inline CommandResult run_command(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// How `wrestool -l` lists a package resource of that type.
inline std::string wrestool_entry(const std::string& type) {
  return "--type='" + type + "' --name=" + std::to_string(package_resource_name) +
         " --language=" + std::to_string(package_resource_language);
}

// A fresh folder for one test under the build's temporary folder.
inline std::filesystem::path test_folder(const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(PENDREL_TEST_TMP) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A description read against the files of `folder`: the result, the error
// and the warnings, and the model.
struct DescriptionRead {
  int ok;
  std::string error;
  std::vector<std::string> warnings;
  PackageModel model;
};

inline DescriptionRead read_description(const std::string& text, const std::filesystem::path& folder) {
  DescriptionRead r;
  r.ok = read_package_description(text, folder.string(), &r.model, &r.error, &r.warnings);
  return r;
}
