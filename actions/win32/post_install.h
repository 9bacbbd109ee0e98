// The post-install actions: everything done to the system once the files
// are in place, in a fixed order, once per run. Win32 side.
#pragma once

// Path, shortcuts and pins, uninstaller files, INI entries; then, unless
// files wait for a restart (pending_replacements not empty), COM servers,
// services, the registry list and the .NET assemblies. Those four are left
// untouched for the continuation run in that case.
void run_post_install_actions();

// Registers every item of a registration list / installs every item of a
// service list (items ended by '|'; text after the last '|' is ignored).
// The list is taken apart in place. Also used by the continuation run.
void register_com_server_list(char* list);
void install_service_list(char* list);
