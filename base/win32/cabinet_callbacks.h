// The stub's callbacks of the cabinet reader: the process heap and the C
// runtime's low-level file functions. A caller that wants to see the bytes
// the reader reads (the payload's progress bar) hands a read watch; it is
// the callbacks' context.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_reader.h"

// Told the byte count of every read that returned bytes, on any handle;
// `write_failed` (may be null) is asked what a write that stored fewer than
// `count` bytes (`got`, or -1) returns in the end: it may carry the write
// on elsewhere.
struct CabinetReadWatch {
  void (*bytes_read)(void* owner, uint32_t count);
  void* owner;
  int32_t (*write_failed)(void* owner, int handle, const void* buffer, uint32_t count, int32_t got);
};

// The callbacks; `watch` may be null, else it must outlive the reader.
CabinetCallbacks stub_cabinet_callbacks(const CabinetReadWatch* watch);
