// The predefined registry root keys by name, as registry rows and the
// previous-installation search write them ("HKEY_LOCAL_MACHINE", ...).
// Portable: the Win32 side turns a code into its key (registry_access.h).
#pragma once

#include <cstdint>

// The predefined root keys by number, as the system numbers them.
enum RootKeyCode : uint32_t {
  root_classes_root = 0x80000000u,
  root_current_user = 0x80000001u,
  root_local_machine = 0x80000002u,
  root_users = 0x80000003u,
  root_current_config = 0x80000005u,
  root_dyn_data = 0x80000006u,
};

// The predefined root key's number by name, case ignored; 0 for any other
// name.
uint32_t root_key_code_from_name(const char* name);
