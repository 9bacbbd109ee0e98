// Finding a running program and the waits and privileges of ending one,
// on the test's own process and on handles it makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/win32/run_state.h"
#include "checks/win32/running_program.h"
#include "checks/win32/system_probes.h"

namespace {

std::string own_path() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

// A copy of the test program under a name no other process has, started
// suspended (it never runs), found by that name in another case.
TEST(RunningProgram, FindsAProcessByFileNameIgnoringCase) {
  os_index = get_os_index();
  char folder[MAX_PATH] = "";
  GetTempPathA(sizeof folder, folder);
  const std::string copy = std::string(folder) + "Pendrel-Find-" + std::to_string(GetCurrentProcessId()) + ".exe";
  ASSERT_TRUE(CopyFileA(own_path().c_str(), copy.c_str(), FALSE));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  std::string command = "\"" + copy + "\"";
  ASSERT_TRUE(CreateProcessA(copy.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                             nullptr, &startup, &child));
  const std::string name = "pendrel-find-" + std::to_string(GetCurrentProcessId()) + ".EXE";
  char found[MAX_PATH] = "";
  EXPECT_EQ(find_running_program(name.c_str(), found), child.dwProcessId);
  EXPECT_EQ(running_program_id(), child.dwProcessId);
  EXPECT_TRUE(lstrcmpiA(found, copy.c_str()) == 0) << found;
  EXPECT_EQ(running_program_window_count(), 0u);
  TerminateProcess(child.hProcess, 0);
  WaitForSingleObject(child.hProcess, 5000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  DeleteFileA(copy.c_str());

  char nothing[MAX_PATH] = "unchanged";
  EXPECT_EQ(find_running_program("no-such-program.exe", nothing), 0u);
  EXPECT_EQ(running_program_id(), 0u);
  EXPECT_STREQ(nothing, "unchanged");
}

TEST(RunningProgram, WaitForExitOnASignalledHandle) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  const DWORD start = GetTickCount();
  EXPECT_EQ(wait_for_exit(event), 1);
  EXPECT_LT(GetTickCount() - start, 500u);
  CloseHandle(event);
  EXPECT_EQ(wait_for_exit(nullptr), 1);  // a failed wait counts as ended
}

TEST(RunningProgram, Privileges) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  EXPECT_EQ(set_privilege(token, SE_DEBUG_NAME, 1), 1);
  EXPECT_EQ(set_privilege(token, SE_DEBUG_NAME, 0), 1);
  EXPECT_EQ(set_privilege(token, "SeNoSuchPrivilege", 1), 0);
  CloseHandle(token);
}

}  // namespace
