// The payload side the install loop calls (cabinet extraction and the
// volume copy). Win32 side.
#pragma once

#include <windows.h>

// Every payload cabinet unpacked into the extraction folder (working
// folder + "~pd30"): from `root` (source 0) or from removable volumes
// (source 1). 1 when all were extracted; errors are shown there.
int extract_payload(const char* root, HWND owner);
int extract_payload_from_volumes(const char* root, HWND owner);
// Uncompressed payload files copied from the volumes into the working
// folder; sets progress_counter to the number copied. 1 or 0.
int copy_payload_volumes(HWND owner);
