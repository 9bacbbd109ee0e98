#include "memory_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace memory_files {
namespace {

constexpr int first_handle = 3;
constexpr int handle_slots = 32;

struct Slot {
  bool used;
  bool writable;
  std::string name;
  int64_t position;
};

struct State {
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<std::string, int> opens;
  Slot slots[handle_slots];
  long live = 0;
  long allocated = 0;
  long allocation_limit = -1;
  bool short_write = false;
  bool failing_close = false;
  uint64_t written = 0;
};

State& state() {
  static State s;
  return s;
}

Slot* slot_of(int handle) {
  int index = handle - first_handle;
  if (index < 0 || index >= handle_slots || !state().slots[index].used) return nullptr;
  return &state().slots[index];
}

int new_handle(const std::string& name, bool writable) {
  for (int i = 0; i < handle_slots; ++i) {
    Slot& s = state().slots[i];
    if (!s.used) {
      s.used = true;
      s.writable = writable;
      s.name = name;
      s.position = 0;
      ++state().opens[name];
      return first_handle + i;
    }
  }
  return -1;
}

void* cb_alloc(uint32_t bytes) {
  State& s = state();
  if (s.allocation_limit >= 0 && s.allocated >= s.allocation_limit) return nullptr;
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p != nullptr) {
    ++s.allocated;
    ++s.live;
  }
  return p;
}

void cb_free(void* block) {
  if (block == nullptr) return;
  --state().live;
  std::free(block);
}

int cb_open(const char* path, int flags, int) {
  if (flags != cabinet_open_read_flags) return -1;  // the reader only reads; no spill files
  std::string name = path;
  if (state().files.find(name) == state().files.end()) return -1;
  return new_handle(name, false);
}

int32_t cb_read(int handle, void* buffer, uint32_t count) {
  Slot* s = slot_of(handle);
  if (s == nullptr) return -1;
  auto it = state().files.find(s->name);
  if (it == state().files.end()) return -1;
  const std::vector<uint8_t>& bytes = it->second;
  if (s->position >= static_cast<int64_t>(bytes.size())) return 0;
  uint64_t available = bytes.size() - static_cast<uint64_t>(s->position);
  uint32_t n = available < count ? static_cast<uint32_t>(available) : count;
  std::memcpy(buffer, bytes.data() + s->position, n);
  s->position += n;
  return static_cast<int32_t>(n);
}

int32_t cb_write(int handle, const void* buffer, uint32_t count) {
  Slot* s = slot_of(handle);
  if (s == nullptr || !s->writable) return -1;
  uint32_t n = state().short_write && count > 0 ? count - 1 : count;
  std::vector<uint8_t>& bytes = state().files[s->name];
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  bytes.insert(bytes.end(), p, p + n);
  state().written += n;
  return static_cast<int32_t>(n);
}

int cb_close(int handle) {
  Slot* s = slot_of(handle);
  if (s == nullptr) return -1;
  s->used = false;
  return state().failing_close ? -1 : 0;
}

int32_t cb_seek(int handle, int32_t offset, int origin) {
  Slot* s = slot_of(handle);
  if (s == nullptr) return -1;
  auto it = state().files.find(s->name);
  if (it == state().files.end()) return -1;
  if (origin < 0 || origin > 2) return -1;
  int64_t base = origin == 0 ? 0 : origin == 1 ? s->position : static_cast<int64_t>(it->second.size());
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  s->position = target;
  return static_cast<int32_t>(target);
}

}  // namespace

void reset() {
  State& s = state();
  s.files.clear();
  s.opens.clear();
  for (Slot& slot : s.slots) slot = Slot{};
  s.live = 0;
  s.allocated = 0;
  s.allocation_limit = -1;
  s.short_write = false;
  s.failing_close = false;
  s.written = 0;
}

void put(const std::string& name, const std::vector<uint8_t>& bytes) { state().files[name] = bytes; }

const std::vector<uint8_t>* find(const std::string& name) {
  auto it = state().files.find(name);
  return it == state().files.end() ? nullptr : &it->second;
}

void remove(const std::string& name) { state().files.erase(name); }

CabinetCallbacks callbacks() {
  return CabinetCallbacks{cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};
}

int create_for_write(const std::string& name) {
  state().files[name].clear();
  return new_handle(name, true);
}

int open_handles() {
  int count = 0;
  for (const Slot& s : state().slots) count += s.used ? 1 : 0;
  return count;
}

int opens_of(const std::string& name) {
  auto it = state().opens.find(name);
  return it == state().opens.end() ? 0 : it->second;
}

long live_allocations() { return state().live; }
long allocations() { return state().allocated; }
uint64_t bytes_written() { return state().written; }

void fail_allocations_after(long count) {
  state().allocation_limit = count < 0 ? -1 : state().allocated + count;
}
void short_writes(bool on) { state().short_write = on; }
void failing_closes(bool on) { state().failing_close = on; }

}  // namespace memory_files
