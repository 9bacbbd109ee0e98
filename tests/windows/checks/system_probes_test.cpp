// The probes in the rig's 32-bit unit prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include "checks/os_index.h"
#include "checks/win32/system_probes.h"
#include "base/win32/run_state.h"

namespace {

TEST(SystemProbes, VersionIndexAndDiskQuery) {
  // Cleared first, so the non-null check further down proves that get_os_index() itself fills in
  // this pointer.
  disk_free_space_ex = nullptr;
  const int32_t index = get_os_index();
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ASSERT_TRUE(GetVersionExA(&version));
#pragma GCC diagnostic pop
  EXPECT_EQ(index, os_index_from_version(version.dwPlatformId, version.dwMajorVersion,
                                         version.dwMinorVersion));
  EXPECT_GE(index, windows_2000);
  ASSERT_NE(disk_free_space_ex, nullptr);
  ULARGE_INTEGER free_bytes = {};
  // The two null arguments are the totals this query does not need.
  EXPECT_TRUE(disk_free_space_ex("C:\\", &free_bytes, nullptr, nullptr));
}

TEST(SystemProbes, AdministratorFromTheTokenAndBeforeWindows2000) {
  os_index = get_os_index();
  // Wine's user belongs to the Administrators group.
  EXPECT_EQ(is_user_admin(), 1);
  // The same question is asked again with an older system index, so is_user_admin() must answer
  // from os_index and not from the machine. The index is global and is put back to unknown below.
  os_index = windows_95;
  EXPECT_EQ(is_user_admin(), 1);
  os_index = windows_unknown;
}

TEST(SystemProbes, NoWow64OnA32BitSystem) {
  EXPECT_EQ(is_wow64_process(), 0);
  // Set by hand so that the redirection calls see a system without WOW64, where a restore reports
  // 0.
  is_wow64 = 0;
  redirection_off();
  EXPECT_EQ(redirection_restore(), 0);
}

}  // namespace
