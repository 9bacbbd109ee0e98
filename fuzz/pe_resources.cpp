// Fuzzes the builder's resource rewrite over any file given as a stub: the
// section table, the resource directory and the relocation table are read
// from it. A file it takes must come back with the resources it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  std::vector<Resource> resources;
  std::string error;
  if (!read_pe_resources(file, &resources, &error)) return 0;
  Resource added{resource_string("IDR_EXEDATA"), resource_id(10000), 0, 0, {1, 2, 3}};
  merge_resources(&resources, {added});
  std::vector<uint8_t> packed;
  if (!write_pe_resources(file, resources, &packed, &error)) return 0;
  std::vector<Resource> back;
  if (!read_pe_resources(packed, &back, &error)) __builtin_trap();
  const Resource* found = find_resource(back, added.type, added.name);
  if (found == nullptr || found->data != added.data) __builtin_trap();
  return 0;
}
