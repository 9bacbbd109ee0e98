#include "driver/run_folder_name.h"

#include <cstdio>

size_t run_folder_name(const RunTime& time, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  int length = std::snprintf(out, capacity, "%04u-%02u-%02u_%02u-%02u-%02u",
                             static_cast<unsigned>(time.year), static_cast<unsigned>(time.month),
                             static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                             static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
  if (length < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(length) < capacity ? static_cast<size_t>(length) : capacity - 1;
}
