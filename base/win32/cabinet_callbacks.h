// The stub's callbacks of the cabinet reader: the process heap and the C
// runtime's low-level file functions. A caller that wants to see the bytes
// the reader reads (the payload's progress bar) hands a read watch; it is
// the callbacks' context.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_reader.h"

// Told the byte count of every read that returned bytes, on any handle.
struct CabinetReadWatch {
  void (*bytes_read)(void* owner, uint32_t count);
  void* owner;
};

// The callbacks; `watch` may be null, else it must outlive the reader.
CabinetCallbacks stub_cabinet_callbacks(const CabinetReadWatch* watch);
