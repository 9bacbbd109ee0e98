// Cabinets written straight into files as their folders are compressed.
// Memory stays flat in the payload's size: each folder is read through a
// small buffer and compressed as a stream, segments of it side by side, and
// each data block goes to the file as it comes. The bytes depend only on the
// description, never on the number of threads or on timing, and they are
// the bytes cab_build gives for the same description. Native code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"

// Moves `f` to `offset` from its start, past 2 GiB too (on Windows as well).
// 1 on success.
int seek_to(std::FILE* f, uint64_t offset);

struct StreamOptions {
  uint16_t set_id = 0;
  int threads = 1;                 // compressing each folder
  // Uncompressed bytes done so far, called now and then on the calling thread.
  std::function<void(uint64_t done)> progress;
  // Non-zero: the cabinet is refused as soon as it passes this many bytes.
  uint64_t max_size = 0;
};

// One cabinet (header, folder entries, file entries, then every folder's
// data blocks in folder order) written to `out` from its current position,
// which must be 0 for the cabinet's own offsets to hold. The head is written
// last, once the data blocks are counted. 1 with *size set; 0 with error;
// -1 (with error) as soon as the cabinet passes options.max_size.
int cab_write_stream(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
                     const EntryReader& read, const StreamOptions& options, std::FILE* out, uint64_t* size,
                     std::string* error);

// A cabinet set (options.split_size non-zero) written into `folder`, each
// cabinet under its name with `temp_suffix` added (the caller renames them
// when the rest is done). A cabinet's head is known only when it is full, so
// its data waits in one spill file there until then. `names` receives the
// cabinets' names. 1 on success; 0 with error and no file left behind.
int cab_write_set_files(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
                        const EntryReader& read, const CabOptions& options, const std::string& folder,
                        const std::string& temp_suffix, std::vector<std::string>* names, std::string* error);
