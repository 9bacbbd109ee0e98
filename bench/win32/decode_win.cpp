// Decode throughput of the cabinet engine as the stub is built (its
// compile flags, its C runtime), under Wine: each cabinet named on the
// command line is read into memory once and then decoded through the
// cabinet reader to a null sink, several times; the best time counts.
// MB/s counts uncompressed bytes (10^6). The cabinets come from the native
// benchmark (bench_decode --keep); scripts/bench-size.sh --decode runs both.
//   bench_decode_win [--runs N] CABINET...
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cabinet/cabinet_reader.h"

namespace {

// The one cabinet in memory; handles 3 to 10 read it, each at its own
// place; handle 2 is the null sink.
constexpr int sink_handle = 2;
constexpr int first_handle = 3;
constexpr int handle_count = 8;

struct MemoryCabinet {
  const unsigned char* data;
  uint32_t size;
  uint32_t at[handle_count];
  bool open[handle_count];
  uint64_t written;
};

uint32_t* place_of(MemoryCabinet* m, int handle) {
  int i = handle - first_handle;
  return i >= 0 && i < handle_count && m->open[i] ? &m->at[i] : nullptr;
}

void* cb_alloc(void*, uint32_t bytes) { return std::malloc(bytes); }
void cb_free(void*, void* block) { std::free(block); }
int cb_open(void* context, const char*, int, int) {
  MemoryCabinet* m = static_cast<MemoryCabinet*>(context);
  for (int i = 0; i < handle_count; ++i)
    if (!m->open[i]) {
      m->open[i] = true;
      m->at[i] = 0;
      return first_handle + i;
    }
  return -1;
}
int32_t cb_read(void* context, int handle, void* buffer, uint32_t count) {
  MemoryCabinet* m = static_cast<MemoryCabinet*>(context);
  uint32_t* at = place_of(m, handle);
  if (at == nullptr) return -1;
  uint32_t left = m->size - *at;
  if (count > left) count = left;
  std::memcpy(buffer, m->data + *at, count);
  *at += count;
  return static_cast<int32_t>(count);
}
int32_t cb_write(void* context, int handle, const void*, uint32_t count) {
  if (handle != sink_handle) return -1;
  static_cast<MemoryCabinet*>(context)->written += count;
  return static_cast<int32_t>(count);
}
int cb_close(void* context, int handle) {
  MemoryCabinet* m = static_cast<MemoryCabinet*>(context);
  if (handle == sink_handle) return 0;
  if (place_of(m, handle) == nullptr) return -1;
  m->open[handle - first_handle] = false;
  return 0;
}
int32_t cb_seek(void* context, int handle, int32_t offset, int origin) {
  MemoryCabinet* m = static_cast<MemoryCabinet*>(context);
  uint32_t* at = place_of(m, handle);
  if (at == nullptr) return -1;
  int64_t base = origin == 0 ? 0 : origin == 1 ? *at : m->size;
  int64_t target = base + offset;
  if (target < 0 || target > m->size) return -1;
  *at = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

int null_notify(int kind, CabinetNotification*) {
  if (kind == file_begin) return sink_handle;
  if (kind == file_end) return 1;
  return 0;
}

double now_seconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One whole decode; the seconds it took, or a negative value on failure.
double decode_once(MemoryCabinet* m) {
  const CabinetCallbacks callbacks = {m, cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};
  CabinetError error{};
  m->written = 0;
  double start = now_seconds();
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  if (reader == nullptr) return -1;
  int ok = cabinet::copy(reader, "bench.cab", "", null_notify, nullptr, nullptr);
  cabinet::destroy(reader);
  double seconds = now_seconds() - start;
  if (!ok) std::fprintf(stderr, "decode failed: %s\n", cabinet_error_name(error.code));
  return ok ? seconds : -1;
}

unsigned char* read_file(const char* path, uint32_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  unsigned char* data = length > 0 ? static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length))) : nullptr;
  if (data != nullptr && std::fread(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
    std::free(data);
    data = nullptr;
  }
  std::fclose(f);
  *size = static_cast<uint32_t>(length);
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
    runs = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc || runs < 1) {
    std::fprintf(stderr, "usage: bench_decode_win [--runs N] CABINET...\n");
    return 2;
  }
  int failed = 0;
  for (int i = first; i < argc; ++i) {
    MemoryCabinet m{};
    unsigned char* data = read_file(argv[i], &m.size);
    if (data == nullptr) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      failed = 1;
      continue;
    }
    m.data = data;
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      double seconds = decode_once(&m);
      if (seconds < 0) {
        best = -1;
        break;
      }
      if (seconds < best) best = seconds;
    }
    const char* name = std::strrchr(argv[i], '\\');
    if (name == nullptr) name = std::strrchr(argv[i], '/');
    name = name != nullptr ? name + 1 : argv[i];
    if (best < 0) {
      std::printf("%-20s failed\n", name);
      failed = 1;
    } else {
      std::printf("%-20s %10.1f MB/s  (%.1f MB in %.3f s)\n", name, static_cast<double>(m.written) / best / 1e6,
                  static_cast<double>(m.written) / 1e6, best);
    }
    std::free(data);
  }
  return failed;
}
