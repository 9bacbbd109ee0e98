/*
 * Maps version numbers to the index by platform first, then major, then minor.
 */
#include "checks/os_index.h"

int32_t os_index_from_version(uint32_t platform, uint32_t major, uint32_t minor) {
  if (platform == platform_windows_9x) return minor == 0 ? windows_95 : windows_98_me;
  if (platform != platform_nt) return windows_unknown;
  if (major == 5) {
    if (minor == 0) return windows_2000;
    if (minor == 1) return windows_xp;
    if (minor == 2) return windows_server_2003;
    return windows_unknown;
  }
  if (major == 6) {
    if (minor == 0) return windows_vista;
    if (minor == 1) return windows_7;
    // Every minor from 2 up lands here, so 6.2 and 6.3 share one index.
    return windows_8;
  }
  if (major >= 10) return windows_10;
  return windows_unknown;
}
