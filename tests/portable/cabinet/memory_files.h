// Files held in memory behind CabinetCallbacks, for the reader's tests and
// its fuzz target. The callbacks' context is the MemoryFiles object, so
// every test has files of its own. Handles are small integers (3 and up)
// into a fixed table; allocations are counted so that a test can see a leak;
// a few faults can be switched on (failing allocations, short writes,
// failing closes).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"

class MemoryFiles {
 public:
  MemoryFiles() = default;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Drops every file, handle, counter and fault.
  void reset();
  void put(const std::string& name, const std::vector<uint8_t>& bytes);
  // Null when there is no such file.
  const std::vector<uint8_t>* find(const std::string& name) const;
  void remove(const std::string& name);

  // The reader's callbacks over these files.
  CabinetCallbacks callbacks();

  // Opens a file for writing (created empty); a handle for file_begin.
  int create_for_write(const std::string& name);
  // Closes a handle as the close callback does.
  int close(int handle);

  // Counters.
  int open_handles() const;                     // handles not yet closed
  int opens_of(const std::string& name) const;  // successful opens of a name since reset
  long live_allocations() const { return live_; }  // alloc minus free
  long allocations() const { return allocated_; }  // allocs since reset
  uint64_t bytes_written() const { return written_; }

  // Faults.
  void fail_allocations_after(long count);  // after `count` more allocations all fail; -1: none fail
  void refuse_allocations_from(uint32_t bytes) { refuse_from_ = bytes; }  // blocks this large and more fail
  void short_writes(bool on) { short_write_ = on; }  // writes store one byte less than asked
  void failing_closes(bool on) { failing_close_ = on; }  // close closes but answers -1

 private:
  static constexpr int first_handle = 3;
  static constexpr int handle_slots = 32;

  struct Slot {
    bool used;
    bool writable;
    std::string name;
    int64_t position;
  };

  Slot* slot_of(int handle);
  int new_handle(const std::string& name, bool writable);

  static void* cb_alloc(void* context, uint32_t bytes);
  static void cb_free(void* context, void* block);
  static int cb_open(void* context, const char* path, int flags, int mode);
  static int32_t cb_read(void* context, int handle, void* buffer, uint32_t count);
  static int32_t cb_write(void* context, int handle, const void* buffer, uint32_t count);
  static int cb_close(void* context, int handle);
  static int32_t cb_seek(void* context, int handle, int32_t offset, int origin);

  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<std::string, int> opens_;
  Slot slots_[handle_slots] = {};
  long live_ = 0;
  long allocated_ = 0;
  long allocation_limit_ = -1;
  uint32_t refuse_from_ = 0xFFFFFFFFu;
  bool short_write_ = false;
  bool failing_close_ = false;
  uint64_t written_ = 0;
};
