// Fuzzes `pendrel-pack --list` over any file: the PE resource walk, the
// setup data cabinet, the loader's image split and every list taken apart
// for the listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/package_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  std::string text, error;
  return list_package(file, &text, &error) && text.empty() ? 1 : 0;
}
