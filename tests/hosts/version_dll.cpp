// A DLL that is nothing but a version resource (version_dll.rc), for the
// replacement tests that compare file versions.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
