// The name of the run's dated folder in the system temporary folder, made
// from the local time at start: "YYYY-MM-DD_hh-mm-ss". Portable.
#pragma once

#include <cstddef>
#include <cstdint>

struct RunTime {
  uint32_t year, month, day;  // month 1-12
  uint32_t hour, minute, second;
};

// Writes the name into `out` (capacity bytes, at least 1; 20 are enough for
// four-digit years); returns its length, cut to capacity - 1.
size_t run_folder_name(const RunTime& time, char* out, size_t capacity);
