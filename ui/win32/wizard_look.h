// The wizard variant the run shows: the package's wizard_style until the
// driver lowers it to what the system can show (the classic wizard with
// common controls too old for the others, Wizard97 for the Aero wizard
// before Vista). The package's settings record keeps the style as given.
// Set by the driver; read by the page texts, the page layout, the wizard
// and its frame, the run log and the pending-operations file. Win32 side.
#pragma once

#include <cstdint>

int32_t wizard_look();
void lower_wizard_look(int32_t style);
