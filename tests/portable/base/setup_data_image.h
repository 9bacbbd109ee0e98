// Builds setup data file images for the tests: twelve blocks, a settings
// record and the strings of the string table, laid out byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings_record.h"
#include "tests/portable/le_bytes.h"

struct TestImage {
  std::string blocks[12];
  SettingsRecord settings{};
  std::vector<std::string> strings;  // each written with its NUL
  std::string tail;                  // raw bytes after the strings
};

inline std::vector<uint8_t> string_table_bytes(const TestImage& image) {
  std::vector<uint8_t> out;
  for (const std::string& s : image.strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  out.insert(out.end(), image.tail.begin(), image.tail.end());
  return out;
}

inline std::vector<uint8_t> image_bytes(const TestImage& image) {
  std::vector<uint8_t> out;
  for (const std::string& block : image.blocks) {
    le_bytes::append32(out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  const uint8_t* record = reinterpret_cast<const uint8_t*>(&image.settings);
  out.insert(out.end(), record, record + sizeof(SettingsRecord));
  std::vector<uint8_t> strings = string_table_bytes(image);
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}
