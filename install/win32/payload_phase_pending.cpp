// Stand-ins until the payload extraction is part of the build: a package
// that needs it fails the install as a failed extraction would.
#include "install/payload_phase.h"

int extract_payload(const char*, HWND) { return 0; }
int extract_payload_from_volumes(const char*, HWND) { return 0; }
int copy_payload_volumes(HWND) { return 0; }
