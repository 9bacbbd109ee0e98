#include "checks/win32/system_probes.h"

#include <windows.h>

#include "checks/os_index.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"

int32_t get_os_index() {
  // Recorded before the version query, so it is set even when that query fails.
  disk_free_space_ex = kernel32_function<DiskFreeSpaceExFn>("GetDiskFreeSpaceExA");

  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;  // 148: the ANSI record
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // From Windows 8.1 on, the answer depends on the versions the program's manifest declares.
  if (!GetVersionExA(&version)) return 0;
#pragma GCC diagnostic pop
  return os_index_from_version(version.dwPlatformId, version.dwMajorVersion,
                               version.dwMinorVersion);
}

namespace {

// 1 when the token's groups hold the built-in Administrators group. The
// attributes are not looked at: a deny-only group (a filtered token) counts.
int token_has_administrators(HANDLE token) {
  DWORD size = 0;
  // Asking with no buffer is meant to fail with ERROR_INSUFFICIENT_BUFFER and deliver the size
  // needed; any other outcome gives no usable size.
  if (GetTokenInformation(token, TokenGroups, nullptr, 0, &size) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return 0;
  }
  auto* groups = static_cast<TOKEN_GROUPS*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (groups == nullptr) return 0;
  int found = 0;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // The SID is allocated only after the groups were read, so FreeSid belongs inside this branch,
  // while the group buffer is freed on both paths.
  if (GetTokenInformation(token, TokenGroups, groups, size, &size) &&
      AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                               DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i) {
      found = EqualSid(groups->Groups[i].Sid, administrators) ? 1 : 0;
    }
    FreeSid(administrators);
  }
  HeapFree(GetProcessHeap(), 0, groups);
  return found;
}

}  // namespace

int is_user_admin() {
  if (os_index < windows_2000) return 1;

  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    // ERROR_NO_TOKEN means the thread is not impersonating anyone, so the process's token decides.
    // Other errors count as not an administrator.
    if (GetLastError() != ERROR_NO_TOKEN) return 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  }
  const int found = token_has_administrators(token);
  CloseHandle(token);
  return found;
}

int is_wow64_process() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto query = kernel32_function<IsWow64ProcessFn>("IsWow64Process");
  if (query == nullptr) return 0;
  BOOL wow64 = FALSE;
  if (!query(GetCurrentProcess(), &wow64)) return 0;
  return wow64 ? 1 : 0;
}

namespace {

// What Wow64DisableWow64FsRedirection handed back, for the
// redirection_restore that follows.
void* saved_redirection = nullptr;

}  // namespace

void redirection_off() {
  if (!is_wow64) return;
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  auto disable = kernel32_function<DisableFn>("Wow64DisableWow64FsRedirection");
  // The old state is kept for redirection_restore. Redirection is a per-thread setting, so both
  // calls have to come from the same thread.
  if (disable != nullptr) disable(&saved_redirection);
}

int redirection_restore() {
  if (!is_wow64) return 0;
  using RevertFn = BOOL(WINAPI*)(PVOID);
  auto revert = kernel32_function<RevertFn>("Wow64RevertWow64FsRedirection");
  if (revert == nullptr) return 0;
  return revert(saved_redirection) ? 1 : 0;
}
