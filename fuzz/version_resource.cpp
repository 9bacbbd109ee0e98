// Fuzzes the version resource reader (the listing reads the package's and
// its uninstaller's): every length is checked against the bytes given, and
// what it reads writes back into a resource it reads again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);  // exactly `size` bytes: reads past them are caught
  VersionInfo info;
  std::string error;
  if (!read_version_resource(copy.data(), copy.size(), &info, &error)) return 0;
  std::vector<uint8_t> again = version_resource_bytes(info);
  if (again.size() > 0xFFFF) return 0;  // more than one resource holds (the builder writes a few hundred bytes)
  VersionInfo back;
  if (!read_version_resource(again.data(), again.size(), &back, &error)) __builtin_trap();
  return 0;
}
