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
      {platform_windows_9x, 4, 0, windows_95},      // Windows 95
      {platform_windows_9x, 4, 10, windows_98_me},  // Windows 98
      {platform_windows_9x, 4, 90, windows_98_me},  // Windows Me
      {platform_nt, 3, 51, windows_unknown},        // NT 3.51
      {platform_nt, 4, 0, windows_unknown},         // NT 4
      {platform_nt, 5, 0, windows_2000},            // Windows 2000
      {platform_nt, 5, 1, windows_xp},              // XP
      {platform_nt, 5, 2, windows_server_2003},     // Server 2003 / XP x64
      {platform_nt, 5, 3, windows_unknown},         // no such 5.x
      {platform_nt, 6, 0, windows_vista},           // Vista
      {platform_nt, 6, 1, windows_7},               // Windows 7
      {platform_nt, 6, 2, windows_8},               // Windows 8
      {platform_nt, 6, 3, windows_8},               // Windows 8.1
      {platform_nt, 6, 4, windows_8},               // any later 6.x
      {platform_nt, 7, 0, windows_unknown},         // 7.x to 9.x are unknown
      {platform_nt, 9, 9, windows_unknown},
      {platform_nt, 10, 0, windows_10},             // Windows 10 and 11
      {platform_nt, 11, 0, windows_10},
      {platform_win32s, 3, 10, windows_unknown},    // Win32s
      {3, 5, 1, windows_unknown},                   // Windows CE and other platforms
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(os_index_from_version(c.platform, c.major, c.minor), c.index)
        << "platform " << c.platform << " version " << c.major << "." << c.minor;
  }
}

}  // namespace
