// COM servers and Windows services of the installed files. Win32 side.
#pragma once

#include <windows.h>

// Registers one item of the registration list ("path;Y" or "path;N", its
// '|' removed; the item is cut in place). 1 when an in-process server's
// DllRegisterServer returned S_OK; programs and 64-bit items give 0.
int register_com_server(char* item);

// Creates the service of one service-list item (cut in place); the service
// is not started. 1 when the item had all its fields, else 0.
int install_service(char* item);

// Stops (waiting while the service reports progress) and deletes the
// service of that name, when it exists.
void remove_existing_service(SC_HANDLE manager, const char* service_name);
