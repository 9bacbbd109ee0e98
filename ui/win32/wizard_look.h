// The wizard variant the run shows. The package's settings record keeps the
// style as the package gave it (wizard_style); this starts as that style
// when the setup data is loaded and is lowered by the driver to what the
// system can show (the classic wizard with common controls too old for the
// others, Wizard97 for the Aero wizard before Vista). Read by the page
// texts, the page layout, the wizard (its sheet, pages, frame and quiet
// pages), the run log and the pending-operations file. Win32 side.
#pragma once

#include <cstdint>

extern int32_t wizard_look;
