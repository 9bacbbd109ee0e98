#include "base/win32/registry_access.h"

#include <cstring>

int read_text_value(HKEY key, const char* name, char* out, size_t capacity) {
  std::memset(out, 0, capacity);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(capacity - 1);
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  return result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
}
