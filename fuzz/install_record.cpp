// Fuzzes the install record reader (the uninstaller reads the record from
// the install folder; a damaged one must be refused, never misread). A
// record that checks is joined with itself: the union must check too and
// hold each target once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/byte_buffer.h"
#include "base/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordView view;
  if (record_check(data, size, &view) != record_ok) return 0;
  RecordCursor cursor = {view.entries, view.entries + view.size};
  RecordEntry entry;
  uint32_t count = 0;
  while (record_next(&cursor, &entry)) ++count;
  if (count != view.count || cursor.at != view.entries + view.size) std::abort();

  ByteBuffer joined = {};
  if (record_union(&view, view.entries, view.size, view.count, &joined)) {
    RecordView again;
    if (record_check(reinterpret_cast<const uint8_t*>(joined.data), joined.size, &again) != record_ok) std::abort();
    if (again.count > view.count) std::abort();
  }
  byte_buffer_release(&joined);
  return 0;
}
