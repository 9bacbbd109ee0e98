// Before the uninstaller removes anything: what an install run ended from
// outside left aside (its list in the install folder the record names, or
// in the uninstaller's own folder for a record without one) is settled
// first, so that no kept-aside file or temporary copy stays. Win32 side.
#pragma once

#include <cstdint>

#include "base/install_record.h"

void finish_killed_install_run(const RecordEntry* entries, uint32_t count, const char* program);
