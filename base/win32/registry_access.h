// Registry work shared by the stub's modules: the view a key is opened in
// (the 64-bit view for the 64-bit side of a WOW64 system), the full access
// of all registry work, and reading a text value.
#pragma once

#include <windows.h>

#include <cstddef>

// KEY_WOW64_64KEY when `view64` is set, else the process's own view.
inline REGSAM registry_view(int view64) { return view64 != 0 ? KEY_WOW64_64KEY : 0; }
inline REGSAM full_registry_access(int view64) { return KEY_ALL_ACCESS | registry_view(view64); }

// A REG_SZ or REG_EXPAND_SZ value of an open key into `out` (`capacity`
// bytes, at least 1; the last one stays free for the terminator a value
// may lack). 1, or 0 for a missing value, another type or a value too long.
int read_text_value(HKEY key, const char* name, char* out, size_t capacity);

// The predefined root key of a name ("HKEY_LOCAL_MACHINE", ...; case
// ignored), or null.
HKEY root_key_from_name(const char* name);
