// The Windows version index that the rest of the stub compares against
// (Windows 2000 or later is >= 3, Vista or later is >= 6). Portable: the
// Win32 side feeds it the version query's numbers.
#pragma once

#include <cstdint>

// Platform ids as the version query reports them.
constexpr uint32_t platform_win32s = 0;
constexpr uint32_t platform_windows_9x = 1;
constexpr uint32_t platform_nt = 2;

// 0 unknown (Win32s, NT 4 and older, NT 5.3+, NT 7 to 9, other platforms),
// 1 Windows 95, 2 Windows 98/Me, 3 Windows 2000, 4 XP, 5 Server 2003 / XP x64,
// 6 Vista, 7 Windows 7, 8 Windows 8 and any later 6.x, 9 Windows 10 and later.
int32_t os_index_from_version(uint32_t platform, uint32_t major, uint32_t minor);
