#include "checks/os_index.h"

int32_t os_index_from_version(uint32_t platform, uint32_t major, uint32_t minor) {
  if (platform == platform_windows_9x) return minor == 0 ? 1 : 2;
  if (platform != platform_nt) return 0;
  if (major == 5) {
    if (minor == 0) return 3;
    if (minor == 1) return 4;
    if (minor == 2) return 5;
    return 0;
  }
  if (major == 6) {
    if (minor == 0) return 6;
    if (minor == 1) return 7;
    return 8;
  }
  if (major >= 10) return 9;
  return 0;
}
