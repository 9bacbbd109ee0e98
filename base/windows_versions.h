// The Windows version index of the run (os_index in the run state) by
// name: the probes make it (checks/os_index.h), every module that depends
// on the system's version compares against these. Portable.
#pragma once

#include <cstdint>

enum WindowsVersion : int32_t {
  windows_unknown = 0,  // Win32s, NT 4 and older, NT 5.3 and up, NT 7 to 9, other platforms
  windows_95 = 1,
  windows_98_me = 2,
  windows_2000 = 3,
  windows_xp = 4,
  windows_server_2003 = 5,  // and XP x64
  windows_vista = 6,
  windows_7 = 7,
  windows_8 = 8,   // and every later 6.x
  windows_10 = 9,  // and later
};
