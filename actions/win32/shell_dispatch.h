// The shell's automation object (Shell.Application), through which the
// pin verbs of a file are found: its class and its IShellDispatch
// interface (older headers lack both).
#pragma once

#include <windows.h>

inline constexpr CLSID clsid_shell = {0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr IID iid_shell_dispatch = {0xD8F015C0, 0xC278, 0x11CE,
                                           {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
