/*
 * Serves the reader's callbacks from a map of names to byte vectors and a fixed table of handle
 * slots. Each static callback turns its context back into the object; those given a handle then
 * find its slot. A slot holds a name, not the bytes, so reads, writes and seeks look the file up
 * anew, and removing a file makes later reads and seeks through an open handle fail. Handles from
 * the open callback only read; writable ones come from create_for_write. The allocation, write and
 * close callbacks consult the fault switches, which stay on until changed or reset.
 */
#include "memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

MemoryFiles& files_of(void* context) { return *static_cast<MemoryFiles*>(context); }

}  // namespace

// Handles 3 to 34 map to slots 0 to 31; a number outside that range or a closed slot gives null.
MemoryFiles::Slot* MemoryFiles::slot_of(int handle) {
  int index = handle - first_handle;
  if (index < 0 || index >= handle_slots || !slots_[index].used) return nullptr;
  return &slots_[index];
}

// Takes the lowest free slot, so a closed handle's number is soon used again. Opens for reading
// and for writing are both counted here; a full table gives -1 and counts nothing.
int MemoryFiles::new_handle(const std::string& name, bool writable) {
  for (int i = 0; i < handle_slots; ++i) {
    Slot& s = slots_[i];
    if (!s.used) {
      s.used = true;
      s.writable = writable;
      s.name = name;
      s.position = 0;
      ++opens_[name];
      return first_handle + i;
    }
  }
  return -1;
}

void* MemoryFiles::cb_alloc(void* context, uint32_t bytes) {
  MemoryFiles& m = files_of(context);
  if (m.allocation_limit_ >= 0 && m.allocated_ >= m.allocation_limit_) return nullptr;
  if (bytes >= m.refuse_from_) return nullptr;
  // malloc(0) may return null, which would look like a failed allocation, so an empty request gets
  // one byte.
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p != nullptr) {
    ++m.allocated_;
    ++m.live_;
  }
  return p;
}

void MemoryFiles::cb_free(void* context, void* block) {
  if (block == nullptr) return;
  --files_of(context).live_;
  std::free(block);
}

int MemoryFiles::cb_open(void* context, const char* path, int flags, int) {
  MemoryFiles& m = files_of(context);
  if (flags != cabinet_open_read_flags) return -1;  // the reader only reads; no spill files
  std::string name = path;
  if (m.files_.find(name) == m.files_.end()) return -1;
  return m.new_handle(name, false);
}

int32_t MemoryFiles::cb_read(void* context, int handle, void* buffer, uint32_t count) {
  MemoryFiles& m = files_of(context);
  Slot* s = m.slot_of(handle);
  if (s == nullptr) return -1;
  auto it = m.files_.find(s->name);
  if (it == m.files_.end()) return -1;
  const std::vector<uint8_t>& bytes = it->second;
  // A seek may leave the position beyond the end. Answering 0 here also keeps the unsigned
  // subtraction below from wrapping.
  if (s->position >= static_cast<int64_t>(bytes.size())) return 0;
  uint64_t available = bytes.size() - static_cast<uint64_t>(s->position);
  uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
  std::memcpy(buffer, bytes.data() + s->position, n);
  s->position += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFiles::cb_write(void* context, int handle, const void* buffer, uint32_t count) {
  MemoryFiles& m = files_of(context);
  Slot* s = m.slot_of(handle);
  if (s == nullptr || !s->writable) return -1;
  uint32_t n = m.short_write_ && count > 0 ? count - 1 : count;
  // Writes append and neither use nor move the handle's position. The lookup by [] creates the
  // file again if it was removed meanwhile.
  std::vector<uint8_t>& bytes = m.files_[s->name];
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  bytes.insert(bytes.end(), p, p + n);
  m.written_ += n;
  return static_cast<int32_t>(n);
}

int MemoryFiles::cb_close(void* context, int handle) {
  MemoryFiles& m = files_of(context);
  Slot* s = m.slot_of(handle);
  if (s == nullptr) return -1;
  // The slot is freed before the fault is applied, so a failing close leaves no open handle
  // behind.
  s->used = false;
  return m.failing_close_ ? -1 : 0;
}

int32_t MemoryFiles::cb_seek(void* context, int handle, int32_t offset, int origin) {
  MemoryFiles& m = files_of(context);
  Slot* s = m.slot_of(handle);
  if (s == nullptr) return -1;
  auto it = m.files_.find(s->name);
  if (it == m.files_.end()) return -1;
  if (origin < 0 || origin > 2) return -1;
  // Origins 0, 1 and 2 count from the start, the position and the end. The sum is 64-bit, so it
  // can't overflow before the range check.
  int64_t base = origin == 0 ? 0 : origin == 1 ? s->position : static_cast<int64_t>(it->second.size());
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  s->position = target;
  return static_cast<int32_t>(target);
}

void MemoryFiles::reset() {
  files_.clear();
  opens_.clear();
  for (Slot& slot : slots_) slot = Slot{};
  live_ = 0;
  allocated_ = 0;
  allocation_limit_ = -1;
  refuse_from_ = 0xFFFFFFFFu;
  short_write_ = false;
  failing_close_ = false;
  written_ = 0;
}

void MemoryFiles::put(const std::string& name, const std::vector<uint8_t>& bytes) { files_[name] = bytes; }

const std::vector<uint8_t>* MemoryFiles::find(const std::string& name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

void MemoryFiles::remove(const std::string& name) { files_.erase(name); }

CabinetCallbacks MemoryFiles::callbacks() {
  return CabinetCallbacks{this, cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};
}

int MemoryFiles::create_for_write(const std::string& name) {
  // The old content goes even when no handle is free and the call returns -1.
  files_[name].clear();
  return new_handle(name, true);
}

int MemoryFiles::close(int handle) { return cb_close(this, handle); }

int MemoryFiles::open_handles() const {
  int count = 0;
  for (const Slot& s : slots_) count += s.used ? 1 : 0;
  return count;
}

int MemoryFiles::opens_of(const std::string& name) const {
  auto it = opens_.find(name);
  return it == opens_.end() ? 0 : it->second;
}

void MemoryFiles::fail_allocations_after(long count) {
  // The limit is a total: with 5 allocations made, a count of 2 sets it to 7, and the eighth
  // fails.
  allocation_limit_ = count < 0 ? -1 : allocated_ + count;
}
