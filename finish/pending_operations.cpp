#include "finish/pending_operations.h"

#include <cstring>

#include "cabinet/byte_order.h"

namespace {

void put_number(ByteBuffer* out, uint32_t value) {
  uint8_t bytes[4];
  write_le32(bytes, value);
  byte_buffer_append(out, bytes, 4);
}

void put_block(ByteBuffer* out, const PendingBlock& block) {
  if (block.data == nullptr || block.length == 0) {
    put_number(out, 0);
    return;
  }
  put_number(out, block.length);
  byte_buffer_append(out, block.data, block.length);
}

// A text block: the text with its NUL, then zeros up to the block's
// length (a size counter may announce more than the text holds).
void put_text_block(ByteBuffer* out, const PendingBlock& block) {
  if (block.data == nullptr || block.length == 0) {
    put_number(out, 0);
    return;
  }
  const char* text = reinterpret_cast<const char*>(block.data);
  const size_t text_length = std::strlen(text) + 1;
  // The smaller of the two keeps the subtraction below from wrapping. With "ab" and a block length
  // of 10, 3 bytes are copied and 7 zeros follow.
  const size_t written = text_length < block.length ? text_length : block.length;
  put_number(out, block.length);
  byte_buffer_append(out, text, written);
  byte_buffer_append_repeated(out, '\0', block.length - written);
}

// A reader over the file's bytes that never steps past their end.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  int ran_out;  // a read stopped at the end of the bytes
};

int take_number(Reader* reader, uint32_t* value) {
  if (reader->end - reader->at < 4) {
    reader->ran_out = 1;
    return 0;
  }
  *value = read_le32(reader->at);
  reader->at += 4;
  return 1;
}

int take_bytes(Reader* reader, size_t length, const uint8_t** bytes) {
  if (static_cast<size_t>(reader->end - reader->at) < length) {
    reader->ran_out = 1;
    return 0;
  }
  *bytes = reader->at;
  reader->at += length;
  return 1;
}

// A block; `text` blocks must hold their NUL, within `limit` bytes when
// a limit is given.
int take_block(Reader* reader, PendingBlock* block, int text, size_t limit = 0) {
  block->data = nullptr;
  if (!take_number(reader, &block->length)) return 0;
  if (block->length == 0) return 1;
  if (!take_bytes(reader, block->length, &block->data)) return 0;
  if (!text) return 1;
  const void* nul = std::memchr(block->data, '\0', block->length);
  if (nul == nullptr) return 0;
  const size_t text_length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - block->data);
  // text_length leaves out the NUL, so the strict comparison reserves room for it: a limit of 780
  // admits 779 characters. The limit applies to the text, not to the block, which may be longer.
  return limit == 0 || text_length < limit;
}

int take_flag(Reader* reader, uint32_t* flag) { return take_number(reader, flag) && *flag <= 1; }

// The layout from the first block to the string table.
int parse_layout(Reader* reader, PendingOperations* out) {
  if (!take_block(reader, &out->replacements, 1) || !take_block(reader, &out->registrations, 1) ||
      !take_block(reader, &out->services, 1) || !take_block(reader, &out->dotnet, 1) ||
      !take_block(reader, &out->registry, 0) ||
      !take_block(reader, &out->finish_command, 1, program_command_capacity)) {
    return 0;
  }
  if (out->finish_command.length != 0 && !take_flag(reader, &out->finish_redirection)) return 0;
  for (PendingProgramRecord& record : out->programs) {
    if (!take_block(reader, &record.command, 1, program_command_capacity) ||
        !take_block(reader, &record.folder, 1, path_capacity) || !take_flag(reader, &record.redirection)) {
      return 0;
    }
  }
  return take_bytes(reader, settings_record_size, &out->settings) && take_block(reader, &out->string_table, 0);
}

}  // namespace

// Keeps the caller's pointer, so the text must live until the file is built. "abc" gives length 4
// with counter 0 and length 9 with counter 9. In the second case only 4 bytes are known to exist,
// so such a block has to go through put_text_block; put_block would copy all 9.
PendingBlock pending_text_block(const char* text, uint32_t counter) {
  if (text == nullptr || text[0] == '\0') return {nullptr, 0};
  const size_t length = std::strlen(text) + 1;
  return {reinterpret_cast<const uint8_t*>(text), counter > length ? counter : static_cast<uint32_t>(length)};
}

int build_pending_operations(ByteBuffer* out, const PendingOperations* operations) {
  put_text_block(out, operations->replacements);
  put_text_block(out, operations->registrations);
  put_text_block(out, operations->services);
  put_text_block(out, operations->dotnet);
  put_block(out, operations->registry);
  put_text_block(out, operations->finish_command);
  // The same test by which put_text_block writes a length of 0. The parser expects the flag only
  // after a nonzero length, so the two must agree or every later field shifts.
  if (operations->finish_command.data != nullptr && operations->finish_command.length != 0)
    put_number(out, operations->finish_redirection);
  // All records are written, used or not, because the file holds no count. An unused one with
  // redirection 0 takes 12 zero bytes.
  for (const PendingProgramRecord& record : operations->programs) {
    put_text_block(out, record.command);
    put_text_block(out, record.folder);
    put_number(out, record.redirection);
  }
  byte_buffer_append(out, operations->settings, settings_record_size);
  put_block(out, operations->string_table);
  return !out->failed;
}

int parse_pending_operations(const uint8_t* data, size_t length, PendingOperations* out) {
  size_t used = 0;
  int ran_out = 0;
  return parse_pending_operations_prefix(data, length, out, &used, &ran_out);
}

int parse_pending_operations_prefix(const uint8_t* data, size_t length, PendingOperations* out, size_t* used,
                                    int* ran_out) {
  std::memset(out, 0, sizeof *out);
  Reader reader{data, data + length, 0};
  const int ok = parse_layout(&reader, out);
  *used = static_cast<size_t>(reader.at - data);
  *ran_out = reader.ran_out;
  return ok;
}

