// The shell folders the stub asks for, by their CSIDL numbers (the values
// of the system's CSIDL_* names), for the portable rules that pick them.
#pragma once

constexpr int csidl_programs = 0x02;
constexpr int csidl_personal = 0x05;
constexpr int csidl_startup = 0x07;
constexpr int csidl_sendto = 0x09;
constexpr int csidl_startmenu = 0x0B;
constexpr int csidl_desktop_directory = 0x10;
constexpr int csidl_fonts = 0x14;
constexpr int csidl_common_startmenu = 0x16;
constexpr int csidl_common_programs = 0x17;
constexpr int csidl_common_startup = 0x18;
constexpr int csidl_common_desktop_directory = 0x19;
constexpr int csidl_app_data = 0x1A;
constexpr int csidl_local_app_data = 0x1C;
constexpr int csidl_common_app_data = 0x23;
constexpr int csidl_common_documents = 0x2E;
