// Where the tools find the Windows programs shipped with them (the stub
// pendrel-stub.exe, the uninstaller pendrel-uninstall.exe) when no command
// line or description names one.
#pragma once

#include <string>

// The environment variable naming the folder that holds the shipped programs.
inline constexpr char shipped_programs_variable[] = "PENDREL_STUB_DIR";

// The path of the shipped program `file_name`. With PENDREL_STUB_DIR set
// (not empty), only that folder is looked in. Else, relative to the running
// tool's folder: the build tree's Windows build (../windows/driver/, or
// ../driver/ in the Windows build itself), the installed share folder
// (../share/pendrel/), the tool's own folder (a zip unpacked anywhere).
// Empty when none of them holds it; `looked` then lists the places.
std::string find_shipped_program(const std::string& file_name, std::string* looked);

// The running program's own file (the platform says where it is).
std::string running_program_path();
