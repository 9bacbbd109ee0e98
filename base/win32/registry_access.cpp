/*
 * Reads text values from open registry keys and maps root key names to the predefined handles.
 */
#include "base/win32/registry_access.h"

#include <cstring>

#include "base/registry_roots.h"

int read_text_value(HKEY key, const char* name, char* out, size_t capacity) {
  std::memset(out, 0, capacity);
  DWORD type = 0;
  // One byte is held back from the query, and the buffer was zeroed, so text stored without a
  // terminator still ends in a NUL.
  DWORD size = static_cast<DWORD>(capacity - 1);
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  // The type is checked after the read, so on 0 the buffer may hold bytes of another type.
  return result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
}

HKEY root_key_from_name(const char* name) {
  switch (root_key_code_from_name(name)) {
    case root_classes_root: return HKEY_CLASSES_ROOT;
    case root_current_user: return HKEY_CURRENT_USER;
    case root_local_machine: return HKEY_LOCAL_MACHINE;
    case root_users: return HKEY_USERS;
    case root_current_config: return HKEY_CURRENT_CONFIG;
    case root_dyn_data: return HKEY_DYN_DATA;
    default: return nullptr;
  }
}
