// The version of the common controls the process uses (comctl_version in
// the run state): major in the high 16 bits, minor in the low 16 bits.
#pragma once

#include <cstdint>

// Asks "DllGetVersion" of the loaded COMCTL32.DLL once and caches the
// answer; 4.0 (0x00040000) when the module or the function is missing or
// the call fails.
uint32_t check_common_controls_version();
