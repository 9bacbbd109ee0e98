// The previous-installation phase of the normal run: the search and the
// wait for its end, the package's stop conditions, the close attempt on a
// running copy of the product, the deletion list (install/win32/install.h); and the previous folder
// taken as the install folder. Win32 side.
#pragma once

// Runs the phase. 0 when setup stops here (its message, if any, has been
// shown; the run ends with exit code 0 and nothing cleaned up), else 1.
int run_previous_install_phase();

// With use_previous_folder, a previous folder that was found becomes the
// install folder (without one trailing '\').
void take_previous_folder();
