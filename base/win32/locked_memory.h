// Movable global memory, locked for the run: how the setup data's blocks
// and string table are held (by the loader, and by the continuation run,
// which restores them from its file). Win32 side.
#pragma once

#include <cstdint>

#include "base/win32/run_state.h"

// `length` bytes, locked; a null handle on failure.
LoadedDataBlock locked_memory(uint32_t length);
// Unlocks and frees the block (a null handle is nothing) and empties it.
void free_locked(LoadedDataBlock* block);
