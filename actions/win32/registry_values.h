// The registry side of the post-install actions: the package's registry
// list, one value, the root-key names, and the small helpers that write a
// string value or delete a value (used by the Path update, the finish step
// and the driver's start-up). Keys are opened with full access; a non-zero
// `view64` adds the 64-bit registry view. Every failure is silent and
// affects only the value at hand. Win32 side; the row and value rules are in
// registry_rows.h.
#pragma once

#include <windows.h>

#include "base/win32/registry_access.h"

// Writes every row of the registry list (registry_block) and returns 1. The
// walk splits the block's text in place, so it is applied once per loaded
// copy. Rows flagged "Y" are written through the 64-bit view, and skipped
// on 32-bit Windows.
int apply_registry_list();

// Writes one value. `key` (root name, '\', subkey) is cut at its first '\'.
// The run log gets the key, the value's name and the result (never the
// data).
void apply_registry_entry(char* key, const char* name, const char* data, const char* type, int view64);

// Create or open root\subkey and write `length` bytes as a value of `type`.
// Nothing is written when the root is null or the key cannot be created.
// 1 when the value was written.
int set_value(HKEY root, const char* subkey, const char* name, DWORD type, const BYTE* bytes, DWORD length,
               int view64);

// Create or open root\subkey and write `text` as REG_SZ / REG_EXPAND_SZ,
// with its NUL. Nothing is written when the key cannot be created. 1 when
// the value was written.
int set_string_value(HKEY root, const char* subkey, const char* name, const char* text, int view64);
void set_expandable_string_value(HKEY root, const char* subkey, const char* name, const char* text, int view64);

// Deletes the value `name` of the existing key `root`\`subkey` (the key is
// not created). Does nothing when the root is null, or the subkey or the
// name is empty.
void delete_value(HKEY root, const char* subkey, const char* name, int view64);
