// The helper program for .NET assembly registration, carried in gac_helper_resource.
#include <windows.h>

#include <cstring>

#include "base/win32/resource_cabinet.h"
#include "payload/win32/payload.h"

int extract_gac_helper(char* program) {
  char cabinet[path_capacity];
  if (!unique_temp_name("gac", cabinet)) return 0;
  const size_t length = std::strlen(cabinet);
  // The 5 bytes are ".exe" and its terminating null, so the name itself may have at most
  // path_capacity - 5 characters.
  if (length + 5 > sizeof cabinet) return 0;
  std::memcpy(cabinet + length, ".exe", 5);

  if (!write_package_resource(gac_helper_resource, cabinet)) return 0;
  char unpacked[path_capacity];
  const int ok = extract_resource_cabinet(cabinet, unpacked);
  DeleteFileA(cabinet);
  if (!ok) return 0;
  // Copies the whole buffer, not just the string, so program must hold path_capacity bytes.
  std::memcpy(program, unpacked, sizeof unpacked);
  return 1;
}
