// System probes: the facts about the machine learnt once at start-up, and
// the switch for WOW64 file-system redirection. The results go into the run
// state (os_index, is_admin, is_wow64, disk_free_space_ex). Win32 side.
#pragma once

#include <cstdint>

// The Windows version index (checks/os_index.h); 0 when the version query
// fails. Also records disk_free_space_ex.
int32_t get_os_index();

// 1 when the user belongs to the built-in Administrators group (a group
// present for deny only counts too); 1 before Windows 2000 without asking.
// Reads os_index: call it after get_os_index.
int is_user_admin();

// 1 for a 32-bit process on 64-bit Windows.
int is_wow64_process();

// Switch WOW64 file-system redirection off around operations on a path in
// the 64-bit system folder, and back on. Both do nothing unless is_wow64 is
// set (restore then returns 0); restore returns the system call's result.
// Pair them around the operations on one path; nothing else may load a DLL
// in between (it would come from the 64-bit folder).
void redirection_off();
int redirection_restore();
