// The Windows version index that the rest of the stub compares against
// (a WindowsVersion, base/windows_versions.h). Portable: the Win32 side
// feeds it the version query's numbers.
#pragma once

#include <cstdint>

#include "base/windows_versions.h"

// Platform ids as the version query reports them.
constexpr uint32_t platform_win32s = 0;
constexpr uint32_t platform_windows_9x = 1;
constexpr uint32_t platform_nt = 2;

// The WindowsVersion of a version number; windows_unknown for every
// version and platform the list does not name.
int32_t os_index_from_version(uint32_t platform, uint32_t major, uint32_t minor);
