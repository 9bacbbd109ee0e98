#include "ui/win32/wizard_look.h"

#include "base/win32/run_state.h"

namespace {

// The style the driver lowered the look to; -1 until it does.
int32_t lowered_look = -1;

}  // namespace

int32_t wizard_look() { return lowered_look >= 0 ? lowered_look : run_settings.wizard_style; }

void lower_wizard_look(int32_t style) { lowered_look = style; }
