/*
 * Formats the start time with zero-padded fields, so names with four-digit years sort by time;
 * hyphens stand in for the colons Windows forbids in file names.
 */
#include "driver/run_folder_name.h"

#include "base/text_format.h"

size_t run_folder_name(const RunTime& time, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  size_t length = format_text(out, capacity, "%04u-%02u-%02u_%02u-%02u-%02u", static_cast<unsigned>(time.year),
                              static_cast<unsigned>(time.month), static_cast<unsigned>(time.day),
                              static_cast<unsigned>(time.hour), static_cast<unsigned>(time.minute),
                              static_cast<unsigned>(time.second));
  // With capacity 10, a reported length of 19 is returned as 9.
  return length < capacity ? length : capacity - 1;
}
