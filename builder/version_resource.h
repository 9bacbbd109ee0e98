// The version resource of a Windows program (VS_VERSIONINFO): the fixed
// file information with its four-part numbers, and one table of strings
// (US English, UTF-16), written and read back. The builder writes a
// package's own from its description; the listing reads it. Native code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Where a program keeps it: type RT_VERSION, name 1, US English by default.
constexpr uint16_t version_resource_type = 16;
constexpr uint16_t version_resource_name = 1;
constexpr uint16_t version_resource_language = 0x409;

// The file name the builder's own uninstaller carries as OriginalFilename.
constexpr const char* own_uninstaller_file_name = "pendrel-uninstall.exe";

struct VersionInfo {
  uint16_t file_version[4] = {};
  uint16_t product_version[4] = {};
  // Name and value pairs of the string table, UTF-8, in the order written.
  std::vector<std::pair<std::string, std::string>> strings;
};

// The value of a string of `info`, or null.
const std::string* version_string(const VersionInfo& info, const std::string& name);

// "1", "1.2", "1.2.3" or "1.2.3.4", each part 0-65535: the four numbers
// (missing parts 0). false for any other text.
bool parse_version_numbers(const std::string& text, uint16_t numbers[4]);

// The resource's bytes (RT_VERSION, name 1).
std::vector<uint8_t> version_resource_bytes(const VersionInfo& info);

// Reads a version resource: the fixed information and the strings of its
// first string table. 0 with `error` for bytes that are not one (every
// length is checked against the bytes given).
int read_version_resource(const uint8_t* data, size_t size, VersionInfo* out, std::string* error);

// "1.2.3.4".
std::string version_numbers_text(const uint16_t numbers[4]);
