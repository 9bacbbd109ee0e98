// The installation page's progress bar (progress_bar in the run state),
// moved by the install loop and the payload phases. Each call does nothing
// while no progress bar is shown.
#pragma once

#include <cstdint>

void set_progress_position(int32_t position);
// The range 0..top (the control keeps 16 bits of it), the position back at 0.
void start_progress_range(int32_t top);
