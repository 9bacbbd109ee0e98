// Registry helpers shared by the post-install actions, the finish step and
// the driver. Keys are opened with full access; a non-zero `view64` adds the
// 64-bit registry view. Failures are silent: no caller uses the result.
// Win32 side.
#pragma once

#include <windows.h>

// Deletes the value `name` of the existing key `root`\`subkey` (the key is
// not created). Does nothing when the root is null, or the subkey or the
// name is empty.
void delete_value(HKEY root, const char* subkey, const char* name, int view64);
