// One cabinet written straight into a file as its folders are compressed.
// Memory stays flat in the payload's size: each folder is read through a
// small buffer and compressed as a stream, segments of it side by side, and
// each data block goes to the file as it comes. The bytes depend only on the
// description, never on the number of threads or on timing. Native code.
//
// Layout: header, folder entries, file entries, then every folder's data
// blocks in folder order, the same layout cab_build gives one cabinet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

// A file of the cabinet whose bytes are read when its folder is compressed.
struct StreamEntry {
  std::string name;            // 1-255 bytes, '\\' between folders
  uint64_t size = 0;
  uint16_t date = 0x5A21;
  uint16_t time = 0x6000;
  uint16_t attributes = 0x20;
  uint16_t folder = 0;         // entries of one folder are consecutive
};

// Fills `buffer` with `count` bytes of entry `index` from `offset` on; 1 on
// success. Called on the calling thread, in order.
using EntryReader = std::function<int(size_t index, uint64_t offset, uint8_t* buffer, size_t count)>;

struct StreamOptions {
  uint16_t set_id = 0;
  int threads = 1;                 // compressing each folder
  // Uncompressed bytes done so far, called now and then on the calling thread.
  std::function<void(uint64_t done)> progress;
};

// Writes the cabinet to `out` from its current position, which must be 0 for
// the cabinet's own offsets to hold. 1 with *size set; 0 with error.
int cab_write_stream(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries,
                     const EntryReader& read, const StreamOptions& options, std::FILE* out, uint64_t* size,
                     std::string* error);
