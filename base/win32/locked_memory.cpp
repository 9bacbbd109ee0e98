/*
 * Allocates movable global memory and keeps it locked, so that its data pointer stays valid until
 * free_locked.
 */
#include "base/win32/locked_memory.h"

LoadedDataBlock locked_memory(uint32_t length) {
  LoadedDataBlock block = {nullptr, nullptr, 0};
  block.handle = GlobalAlloc(GMEM_MOVEABLE, length);
  if (block.handle == nullptr) return block;
  block.data = static_cast<uint8_t*>(GlobalLock(block.handle));
  if (block.data == nullptr) {
    // A block that cannot be locked is given back, leaving the null handle as the one sign of
    // failure.
    GlobalFree(block.handle);
    block.handle = nullptr;
    return block;
  }
  block.length = length;
  return block;
}

void free_locked(LoadedDataBlock* block) {
  if (block->handle != nullptr) {
    GlobalUnlock(block->handle);
    GlobalFree(block->handle);
  }
  *block = LoadedDataBlock{nullptr, nullptr, 0};
}
