#include "checks/os_index.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
  uint32_t platform;
  uint32_t major;
  uint32_t minor;
  int32_t index;
};

TEST(OsIndex, MapsEveryReportedVersion) {
  const VersionCase cases[] = {
      {platform_windows_9x, 4, 0, 1},   // Windows 95
      {platform_windows_9x, 4, 10, 2},  // Windows 98
      {platform_windows_9x, 4, 90, 2},  // Windows Me
      {platform_nt, 3, 51, 0},          // NT 3.51
      {platform_nt, 4, 0, 0},           // NT 4
      {platform_nt, 5, 0, 3},           // Windows 2000
      {platform_nt, 5, 1, 4},           // XP
      {platform_nt, 5, 2, 5},           // Server 2003 / XP x64
      {platform_nt, 5, 3, 0},           // no such 5.x
      {platform_nt, 6, 0, 6},           // Vista
      {platform_nt, 6, 1, 7},           // Windows 7
      {platform_nt, 6, 2, 8},           // Windows 8
      {platform_nt, 6, 3, 8},           // Windows 8.1
      {platform_nt, 6, 4, 8},           // any later 6.x
      {platform_nt, 7, 0, 0},           // 7.x to 9.x are unknown
      {platform_nt, 9, 9, 0},
      {platform_nt, 10, 0, 9},          // Windows 10 and 11
      {platform_nt, 11, 0, 9},
      {platform_win32s, 3, 10, 0},      // Win32s
      {3, 5, 1, 0},                     // Windows CE and other platforms
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(os_index_from_version(c.platform, c.major, c.minor), c.index)
        << "platform " << c.platform << " version " << c.major << "." << c.minor;
  }
}

}  // namespace
