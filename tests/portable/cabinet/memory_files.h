// Files held in memory behind CabinetCallbacks, for the reader's tests and
// its fuzz target. Handles are small integers (3 and up) into a fixed table;
// allocations are counted so that a test can see a leak; a few faults can be
// switched on (failing allocations, short writes, failing closes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"

namespace memory_files {

// Drops every file, handle, counter and fault.
void reset();
void put(const std::string& name, const std::vector<uint8_t>& bytes);
// Null when there is no such file.
const std::vector<uint8_t>* find(const std::string& name);
void remove(const std::string& name);

CabinetCallbacks callbacks();

// Opens a file for writing (created empty); a handle for file_begin.
int create_for_write(const std::string& name);

// Counters.
int open_handles();            // handles not yet closed
int opens_of(const std::string& name);  // successful opens of a name since reset
long live_allocations();       // alloc minus free
long allocations();            // allocs since reset
uint64_t bytes_written();

// Faults.
void fail_allocations_after(long count);  // after `count` more allocations all fail; -1: none fail
void short_writes(bool on);               // writes store one byte less than asked
void failing_closes(bool on);             // close closes but answers -1

}  // namespace memory_files
