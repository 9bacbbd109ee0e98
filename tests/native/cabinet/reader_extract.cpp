/*
 * Runs the cabinet reader over a list of cabinets on disk and gathers the extracted files in
 * memory. One Run, on the stack of reader_extract, is the context of both callbacks and
 * notifications. At file_begin notify hands out a made-up handle, cb_write appends to the buffer
 * behind it, and file_end stores that buffer under the file's name. Cabinets themselves are read
 * through real descriptors. When the reader moves on through a set by itself, notify strikes the
 * passed cabinets from pending, so the outer loop does not start them again.
 */
#include "tests/native/cabinet/reader_extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <strings.h>

#include "cabinet/cabinet_reader.h"

namespace cabtest {

namespace {

// Output files live in memory behind handles from this base up.
constexpr int memory_base = 1 << 20;

struct Run {
  ReaderResult* result;
  std::vector<std::vector<uint8_t>> outputs;
  std::vector<std::string> output_names;
  std::vector<std::string> pending;  // "" once taken or passed
  std::string continuing;            // the cabinet the reader moved into last
};

// The callbacks' and the notifications' context is the Run.
void* cb_alloc(void*, uint32_t bytes) { return std::malloc(bytes ? bytes : 1); }
void cb_free(void*, void* block) { std::free(block); }
int cb_open(void*, const char* path, int flags, int mode) { return ::open(path, flags, mode); }
int32_t cb_read(void*, int handle, void* buffer, uint32_t count) {
  return int32_t(::read(handle, buffer, count));
}
int32_t cb_write(void* context, int handle, const void* buffer, uint32_t count) {
  if (handle >= memory_base) {
    std::vector<uint8_t>& out = static_cast<Run*>(context)->outputs[size_t(handle - memory_base)];
    out.insert(out.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
    return int32_t(count);
  }
  return int32_t(::write(handle, buffer, count));
}
// Memory handles have no descriptor behind them and must not reach the system's close.
int cb_close(void*, int handle) { return handle >= memory_base ? 0 : ::close(handle); }
int32_t cb_seek(void*, int handle, int32_t offset, int origin) {
  return int32_t(::lseek(handle, offset, origin));
}

int notify(int kind, CabinetNotification* n) {
  Run* run = static_cast<Run*>(n->context);
  switch (kind) {
    case file_begin:
      run->outputs.emplace_back();
      run->output_names.push_back(n->name);
      run->result->extracted++;
      // The handle carries the index: the first file gets 1048576, the next 1048577. Outputs are
      // never removed during a run, so the index stays valid.
      return memory_base + int(run->outputs.size() - 1);
    case file_end: {
      size_t i = size_t(n->handle - memory_base);
      run->result->files[run->output_names[i]] = run->outputs[i];
      return 1;
    }
    case file_continued:
      run->result->continued++;
      return 0;
    case cabinet_needed:
      if (n->error_code != 0) return -1;  // the set is all there: a failure is final
      if (!run->continuing.empty()) {
        for (std::string& p : run->pending)
          if (strcasecmp(p.c_str(), run->continuing.c_str()) == 0) p.clear();
      }
      // The cabinet just entered stays pending until the reader leaves it for another. From A
      // through B into C, B is struck when C is asked for, while C is later copied by itself for
      // the files that begin there.
      run->continuing = n->name;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

ReaderResult reader_extract(const std::vector<std::string>& names, const std::string& folder) {
  ReaderResult result;
  Run run;
  run.result = &result;
  run.pending = names;
  CabinetCallbacks callbacks = {&run, cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};
  CabinetError error = {};
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  if (!reader) {
    result.error = "create failed";
    return result;
  }
  std::string path = folder + "/";
  for (size_t i = 0; i < run.pending.size(); ++i) {
    if (run.pending[i].empty()) continue;
    // Copied before the entry is cleared, since the name is still needed for the call and the
    // error text.
    std::string name = run.pending[i];
    run.pending[i].clear();
    if (!cabinet::copy(reader, name.c_str(), path.c_str(), notify, nullptr, &run)) {
      result.error = "copy " + name + ": " + cabinet_error_name(error.code);
      break;
    }
  }
  cabinet::destroy(reader);
  return result;
}

}  // namespace cabtest
