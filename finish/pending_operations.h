// The pending-operations file: the work a restart-pending installation
// leaves for the run after the restart. All numbers are 32-bit
// little-endian; a block is its length n and n bytes, n = 0 meaning absent.
// In order: the pending replacements, the registrations, the services, the
// .NET list, the registry list, the finish program (block, then its
// redirection flag when present), 100 program records (command block,
// start-folder block, redirection flag), the settings record, the string
// table. Portable: the Win32 side (finish_step.h) gathers the run's
// lists and writes and reads the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_buffer.h"
#include "base/path_text.h"
#include "base/settings_record.h"
#include "finish/launch_rules.h"

constexpr int pending_program_records = 100;

// Bytes of a block (length 0: absent). For the text blocks the bytes
// hold the text and its NUL; a list's running size counter may make the
// block longer than that (the bytes after the NUL mean nothing).
struct PendingBlock {
  const uint8_t* data;
  uint32_t length;
};

struct PendingProgramRecord {
  PendingBlock command;  // NUL-ended command line, at most program_command_capacity bytes
  PendingBlock folder;   // NUL-ended start folder, at most path_capacity bytes
  uint32_t redirection;  // 1: start with file-system redirection off
};

struct PendingOperations {
  PendingBlock replacements;    // "new;destination|" items
  PendingBlock registrations;   // "path;Y|" items
  PendingBlock services;        // "path;definition|" items
  PendingBlock dotnet;          // the .NET list
  PendingBlock registry;        // the registry list's data block as loaded
  PendingBlock finish_command;  // the finish program's expanded command
  uint32_t finish_redirection;
  PendingProgramRecord programs[pending_program_records];
  const uint8_t* settings;      // settings_record_size bytes
  PendingBlock string_table;    // the string table as loaded
};

// A text block: `text` with its NUL, stretched to `counter` bytes when the
// counter says more (the writer puts zeros after the NUL; `data` itself
// holds only the text); absent for null or "".
PendingBlock pending_text_block(const char* text, uint32_t counter);

// The whole file, appended to `out`. `settings` must be set. 0 when `out`
// could not grow.
int build_pending_operations(ByteBuffer* out, const PendingOperations* operations);

// The file taken apart; the blocks point into `data`. 0 when it is short, a
// block reaches past the end, a text block lacks its NUL, a command or
// folder exceeds its buffer, or a flag is not 0 or 1.
int parse_pending_operations(const uint8_t* data, size_t length, PendingOperations* out);

// The same reading, telling more: `used` gets the bytes the layout took
// (on success; the file may go on past them), `ran_out` whether a failure
// came from bytes ending early rather than from bytes the layout cannot hold.
int parse_pending_operations_prefix(const uint8_t* data, size_t length, PendingOperations* out, size_t* used,
                                    int* ran_out);
