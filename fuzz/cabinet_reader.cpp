// Fuzz target: the input is a cabinet, read by is_cabinet and copy over
// in-memory files. A second pass answers cabinet_needed with a next cabinet
// given the set ID and index the reader asks for: the part of the input from
// its second "MSCF" on when there is one (two cabinets laid end to end), else
// the whole input again. So sets, continued files and split blocks are
// reached too. Beyond not crashing, the reader must
// leave no handle open, free all it allocated, and report every failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/cabinet_reader.h"
#include "tests/portable/cabinet/memory_files.h"

namespace {

struct Pass {
  MemoryFiles* files;   // the reader's files
  const uint8_t* data;  // the next cabinet's bytes
  size_t size;
  bool answer_with_copy;
  int needed_left;
};

void check(bool ok) {
  if (!ok) std::abort();
}

int notify(int kind, CabinetNotification* n) {
  Pass* pass = static_cast<Pass*>(n->context);
  switch (kind) {
    case file_begin:
      return pass->files->create_for_write("out");
    case file_end:
      pass->files->close(n->handle);
      return 1;
    case cabinet_needed: {
      if (pass->needed_left-- <= 0) return -1;
      if (pass->answer_with_copy && pass->size >= 36) {
        std::vector<uint8_t> next(pass->data, pass->data + pass->size);
        next[32] = static_cast<uint8_t>(n->set_id);
        next[33] = static_cast<uint8_t>(n->set_id >> 8);
        next[34] = static_cast<uint8_t>(n->cabinet_index);
        next[35] = static_cast<uint8_t>(n->cabinet_index >> 8);
        pass->files->put(std::string(n->path) + n->name, next);
      }
      return 0;
    }
    default:
      return 0;
  }
}

int hook(int, const CabinetDataHookInfo* info) {
  // Touch the areas handed out so that a bad pointer or size shows.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < info->reserve_size; ++i) sum = static_cast<uint8_t>(sum + info->reserve[i]);
  if (info->data != nullptr && info->data_size > 0) sum = static_cast<uint8_t>(sum + info->data[info->data_size - 1]);
  return 0;
}

// Where a second cabinet starts in the input, or 0.
size_t second_cabinet(const uint8_t* data, size_t size) {
  for (size_t i = 1; i + 4 <= size; ++i) {
    if (std::memcmp(data + i, cabinet_signature_text, 4) == 0) return i;
  }
  return 0;
}

void run_pass(const uint8_t* data, size_t size, bool answer_with_copy) {
  MemoryFiles files;
  size_t split = answer_with_copy ? second_cabinet(data, size) : 0;
  files.put("in.cab", std::vector<uint8_t>(data, data + (split ? split : size)));
  CabinetError error{};
  CabinetCallbacks callbacks = files.callbacks();
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  check(reader != nullptr);

  int handle = callbacks.open(&files, "in.cab", cabinet_open_read_flags, cabinet_permission_read_write);
  CabinetSummary summary{};
  int is_cab = cabinet::is_cabinet(reader, handle, &summary);
  files.close(handle);
  check(is_cab == 1 ? error.set == 0 : (error.set == 0 || error.code == unknown_version));

  error = CabinetError{};
  Pass pass = {&files, data + split, size - split, answer_with_copy, 4};
  int copied = cabinet::copy(reader, "in.cab", "", notify, answer_with_copy ? hook : nullptr, &pass);
  check(copied == 1 ? error.set == 0 : error.set == 1 && error.code >= 1 && error.code <= 11);
  check(files.open_handles() == 0);
  cabinet::destroy(reader);
  check(files.live_allocations() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_pass(data, size, false);
  run_pass(data, size, true);
  return 0;
}
