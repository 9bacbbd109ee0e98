// Fuzzes the pending-operations file reader and the continuation run's
// verdict on a file (the file lies in a folder the user can write, so its
// bytes are outside input), the WININIT.INI rewrite
// and the component texts. A file the reader takes is written again and
// must read back to the same blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/byte_buffer.h"
#include "finish/continuation_rules.h"
#include "finish/launch_rules.h"
#include "finish/pending_operations.h"
#include "finish/restart_texts.h"

namespace {

bool same_block(const PendingBlock& a, const PendingBlock& b) {
  if (a.length != b.length) return false;
  if (a.length == 0) return true;
  return std::memcmp(a.data, b.data, a.length) == 0;
}

void check_round_trip(const PendingOperations& first) {
  ByteBuffer bytes{};
  if (!build_pending_operations(&bytes, &first)) std::abort();
  PendingOperations* second = new PendingOperations;
  if (!parse_pending_operations(reinterpret_cast<const uint8_t*>(bytes.data), bytes.size, second)) std::abort();
  // Text blocks are rewritten as their text, its NUL and zeros.
  if (!same_block(first.registry, second->registry) || !same_block(first.string_table, second->string_table) ||
      first.replacements.length != second->replacements.length ||
      std::memcmp(first.settings, second->settings, settings_record_size) != 0) {
    std::abort();
  }
  for (int i = 0; i < pending_program_records; ++i)
    if (first.programs[i].command.length != second->programs[i].command.length) std::abort();
  delete second;
  byte_buffer_release(&bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size != 0 ? size : 1));
  if (size != 0) std::memcpy(copy, data, size);
  PendingOperations* operations = new PendingOperations;
  const int parsed = parse_pending_operations(copy, size, operations);
  if (parsed) check_round_trip(*operations);
  // The continuation run's verdict: only a file the reader takes is whole.
  if (pending_file_verdict(copy, size, operations) == pending_file_whole && !parsed) std::abort();
  delete operations;
  std::free(copy);

  std::string text(reinterpret_cast<const char*>(data), size);
  ByteBuffer wininit{};
  wininit_with_rename_line(text.data(), text.size(), "C:\\APP\\TOOL.DLL=C:\\APP\\TOOL.DL_", &wininit);
  byte_buffer_release(&wininit);

  const std::string cut = text.substr(0, text.find('\0'));
  ComponentOptions options;
  parse_component_options(cut.c_str(), &options);
  TextSpan marker, program, document, rest;
  split_component_program(cut.c_str(), &marker, &program, &document, &rest);
  char program_out[64];
  program_of_open_command(cut.c_str(), program_out, sizeof program_out);
  command_extension(cut.c_str());
  return 0;
}
