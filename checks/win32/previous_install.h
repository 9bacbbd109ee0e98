// The search for a previous installation of the product: the package's
// list of entries (previous_install_search), tried one after the other
// until one finds the installation, with the results in the run state
// (previous_install_folder, previous_install_found, cancel_requested) and
// search_done_event signalled at the end. Win32 side; the text rules are
// in checks/previous_install_rules.h.
#pragma once

#include <windows.h>

// Goes on with the next entry not yet handled. Returns the modeless search
// dialog an entry started (the search then goes on when the dialog calls
// this again), or null once the search has ended and the event is
// signalled.
HWND search_previous_installation();

// The REG_SZ value `name` of root\subkey in a shared 500-byte buffer, or
// null (missing, another type, or too long for the buffer).
const char* read_registry_string(HKEY root, const char* subkey, const char* name, int view64);

// 1 when the value can be read, whatever its type.
int registry_value_exists(HKEY root, const char* subkey, const char* name, int view64);
