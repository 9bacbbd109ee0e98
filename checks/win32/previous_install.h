// The search for a previous installation of the product: the package's
// list of entries (previous_install_search), tried one after the other
// until one finds the installation, with the results in the run state
// (previous_install_folder, cancel_requested), whether it found one here,
// and an event signalled at the end. Win32 side; the text rules are
// in checks/previous_install_rules.h.
#pragma once

#include <windows.h>

// Starts the search: makes the manual-reset event signalled when it has
// ended (into *done; null when it cannot be made; the driver's
// previous-installation phase waits for it), then goes on as
// search_previous_installation.
HWND start_previous_installation_search(HANDLE* done);

// Goes on with the next entry not yet handled. Returns the modeless search
// dialog an entry started (the search then goes on when the dialog calls
// this again), or null once the search has ended and the event is
// signalled.
HWND search_previous_installation();

// Ends the search at once (a cancel in its dialog): signals the event.
void end_previous_installation_search();

// The search found an installation, with or without a folder: noted by the
// searches, read by the driver (its stop conditions and the run log).
void note_previous_installation_found();
bool previous_installation_found();

// The REG_SZ value `name` of root\subkey in a shared 500-byte buffer, or
// null (missing, another type, or too long for the buffer).
const char* read_registry_string(HKEY root, const char* subkey, const char* name, int view64);

// 1 when the value can be read, whatever its type.
int registry_value_exists(HKEY root, const char* subkey, const char* name, int view64);
