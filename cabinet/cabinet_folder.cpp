// Folders and their data: the codec slot, reading and decoding data blocks,
// and writing one file's bytes out of its folder.
#include <cstring>

#include "cabinet/reader_state.h"

namespace cabinet_internal {

void release_codec(CabinetReader* reader) {
  if (reader->codec != nullptr) reader->codec_ops->release(reader->codec);
  reader->codec = nullptr;
  reader->codec_ops = nullptr;
  if (reader->input != nullptr) reader_free(reader, reader->input);
  if (reader->output != nullptr) reader_free(reader, reader->output);
  reader->input = reader->output = nullptr;
  reader->input_size = reader->output_size = 0;
  reader->compression_type = cabinet_no_codec;
}

static int codec_error(int result) { return result == codec_out_of_memory ? alloc_failed : decoder_failed; }

// The codec for a method and whether the type word's parameter is usable.
// Window bits sit in bits 8-12: Quantum takes 10-21, LZX 15-21.
static int codec_for(uint16_t type_word, const CodecOps** ops) {
  unsigned window_bits = (type_word >> 8) & 0x1F;
  switch (type_word & 0x0F) {
    case 0: *ops = nullptr; return 0;
    case 1: *ops = &mszip_codec; return 0;
    case 2: *ops = &quantum_codec; return window_bits >= 10 && window_bits <= 21 ? 0 : decoder_failed;
    case 3: *ops = &lzx_codec; return window_bits >= 15 && window_bits <= 21 ? 0 : decoder_failed;
    default: return bad_compression_type;
  }
}

int switch_codec(CabinetReader* reader, uint16_t type_word) {
  if (reader->compression_type != cabinet_no_codec && type_word == reader->compression_type) return 0;
  int released = 0;
  if (reader->codec != nullptr) released = reader->codec_ops->release(reader->codec);
  reader->codec = nullptr;
  release_codec(reader);
  if (released != 0) return decoder_failed;

  const CodecOps* ops = nullptr;
  int code = codec_for(type_word, &ops);
  if (code != 0) return code;
  uint32_t input_size = cabinet_stored_input_size;
  if (ops != nullptr) {
    int result = ops->query(type_word, &input_size);
    if (result != codec_ok) return codec_error(result);
    if (input_size < codec_max_frame) return decoder_failed;
  }
  reader->input = static_cast<uint8_t*>(reader_alloc(reader, input_size));
  reader->output = static_cast<uint8_t*>(reader_alloc(reader, codec_max_frame));
  if (reader->input == nullptr || reader->output == nullptr) {
    release_codec(reader);
    return alloc_failed;
  }
  // Cleared so that whatever a damaged stream makes of bytes it never
  // wrote (a match before the first byte) is the same on every run.
  std::memset(reader->input, 0, input_size);
  std::memset(reader->output, 0, codec_max_frame);
  reader->input_size = input_size;
  reader->output_size = codec_max_frame;
  if (ops != nullptr) {
    void* instance = nullptr;
    int result = ops->create(type_word, &reader->callbacks, &instance);
    if (result != codec_ok || instance == nullptr) {
      release_codec(reader);
      return result == codec_ok ? decoder_failed : codec_error(result);
    }
    reader->codec = instance;
    reader->codec_ops = ops;
  }
  reader->compression_type = type_word;
  return 0;
}

int read_folder_entry(CabinetReader* reader, uint16_t index) {
  int64_t position = static_cast<int64_t>(reader->first_folder_position) +
                     static_cast<int64_t>(index) * reader->folder_entry_size;
  uint8_t* entry = reader->folder_entry;
  reader->place_offset = static_cast<int32_t>(position);
  reader->place_folder = index;
  if (!seek_to(reader, reader->data_handle, position) ||
      !read_exact(reader, reader->data_handle, entry, reader->folder_entry_size) ||
      !seek_to(reader, reader->data_handle, read_field(entry, cab_folder_data_offset))) {
    return corrupt_cabinet;
  }
  reader->data_position = read_field(entry, cab_folder_data_offset);
  reader->blocks_left = static_cast<uint16_t>(read_field(entry, cab_folder_block_count));
  int code = switch_codec(reader, static_cast<uint16_t>(read_field(entry, cab_folder_type_word)));
  if (code != 0) return code;
  CabinetDataHookInfo info = {};
  info.reserve = entry + cabinet_folder_entry_fixed;
  info.reserve_size = reader->folder_entry_size - cabinet_folder_entry_fixed;
  info.set_id = reader->header.set_id;
  info.cabinet_index = reader->header.cabinet_index;
  info.folder_index = index;
  return call_hook(reader, 1, &info);
}

// Reads one CFDATA header and its bytes behind those already held.
// *uncompressed gets cbUncomp (0: the block continues in the next cabinet).
static int read_block_part(CabinetReader* reader, uint32_t* uncompressed) {
  uint8_t* header = reader->data_header;
  reader->place_offset = static_cast<int32_t>(reader->data_position);
  if (!read_exact(reader, reader->data_handle, header, reader->data_header_size)) {
    return corrupt_cabinet;
  }
  uint32_t checksum = read_field(header, cab_data_checksum);
  uint32_t size = read_field(header, cab_data_compressed_size);
  *uncompressed = read_field(header, cab_data_uncompressed_size);
  reader->data_position += reader->data_header_size + size;
  if (size > reader->input_size - reader->held) return corrupt_cabinet;
  uint8_t* data = reader->input + reader->held;
  if (size > 0 && !read_exact(reader, reader->data_handle, data, size)) return corrupt_cabinet;
  if (checksum != 0) {
    uint32_t sum = cabinet::cabinet_checksum(data, size, 0);
    sum = cabinet::cabinet_checksum(header + cab_data_compressed_size.offset,
                                    reader->data_header_size - cab_data_compressed_size.offset, sum);
    if (sum != checksum) return corrupt_cabinet;
  }
  uint32_t held_before = reader->held;
  reader->held += size;

  CabinetDataHookInfo info = {};
  info.reserve = header + cabinet_data_header_fixed;
  info.reserve_size = reader->data_header_size - cabinet_data_header_fixed;
  info.set_id = reader->header.set_id;
  info.cabinet_index = reader->header.cabinet_index;
  info.folder_index = reader->current_folder;
  info.data = reader->input;
  info.data_size = reader->held;
  info.split = (*uncompressed == 0 || held_before > 0) ? 1 : 0;
  info.held_size = held_before;
  return call_hook(reader, 2, &info);
}

// What one copy may decode: every entry's bytes a few times over (a folder
// decoded again for an entry out of order) and a fixed allowance for the
// blocks around them.
constexpr uint64_t decode_allowance = 64u << 20;
constexpr uint64_t decode_entry_factor = 4;

static int decode_block(CabinetReader* reader, uint32_t uncompressed) {
  reader->decoded_bytes += uncompressed;
  if (reader->decoded_bytes > decode_allowance + decode_entry_factor * reader->entry_bytes) {
    return corrupt_cabinet;
  }
  if (reader->codec == nullptr) {
    // Stored: the block is its own output.
    if (reader->held != uncompressed || uncompressed > reader->output_size) return decoder_failed;
    std::memcpy(reader->output, reader->input, uncompressed);
  } else {
    if (uncompressed > reader->output_size) return decoder_failed;
    uint32_t produced = 0;
    int result = reader->codec_ops->decode(reader->codec, reader->input, reader->held,
                                           reader->output, uncompressed, &produced);
    if (result != codec_ok) return codec_error(result);
    if (produced != uncompressed) return decoder_failed;
  }
  reader->block_size = uncompressed;
  reader->held = 0;
  return 0;
}

// Makes the next data block of the current folder the current block.
static int read_next_block(CabinetReader* reader) {
  reader->block_offset += reader->block_size;
  reader->block_size = 0;
  reader->held = 0;
  int code = 0;
  if (reader->blocks_left == 0) {
    code = move_to_next_cabinet(reader);
    if (code != 0) return code;
  }
  // A folder's part in a cabinet must hold the block it is asked for.
  if (reader->blocks_left == 0) return corrupt_cabinet;
  --reader->blocks_left;
  uint32_t uncompressed = 0;
  code = read_block_part(reader, &uncompressed);
  // cbUncomp 0: the rest of this block is the first block of the next cabinet.
  while (code == 0 && uncompressed == 0) {
    code = move_to_next_cabinet(reader);
    if (code != 0) return code;
    if (reader->blocks_left == 0) return corrupt_cabinet;
    --reader->blocks_left;
    code = read_block_part(reader, &uncompressed);
  }
  if (code != 0) return code;
  return decode_block(reader, uncompressed);
}

// Makes the file's folder the current one, decoding from its first block
// when it changes.
static int choose_folder(CabinetReader* reader) {
  if (reader->continuation_mode && reader->current_folder != cabinet_no_folder) {
    reader->place_folder = reader->current_folder;
    return 0;
  }
  uint16_t index = reader->file.folder;
  if (index == folder_continued_to_next || index == folder_continued_both) {
    index = static_cast<uint16_t>(reader->header.folder_count - 1);
  }
  // A file entry that names a folder the cabinet does not have is damage.
  reader->place_folder = index;
  if (index >= reader->header.folder_count) return corrupt_cabinet;
  if (index == reader->current_folder) return 0;
  reader->current_folder = cabinet_no_folder;
  if (reader->codec != nullptr && reader->codec_ops->reset(reader->codec) != codec_ok) {
    return decoder_failed;
  }
  int code = read_folder_entry(reader, index);
  if (code != 0) return code;
  reader->current_folder = index;
  reader->block_offset = 0;
  reader->block_size = 0;
  code = read_next_block(reader);
  if (code != 0) reader->current_folder = cabinet_no_folder;
  return code;
}

int extract_file(CabinetReader* reader) {
  uint64_t offset = reader->file.folder_offset;
  uint64_t left = reader->file.size;
  if (left == 0) return 0;
  if (reader->current_folder != cabinet_no_folder && offset < reader->block_offset) {
    // Within a set the earlier part of the folder is in a cabinet already closed.
    if (reader->continuation_mode) return corrupt_cabinet;
    reader->current_folder = cabinet_no_folder;
  }
  int code = choose_folder(reader);
  if (code != 0) return code;
  while (reader->block_offset + reader->block_size <= offset) {
    code = read_next_block(reader);
    if (code != 0) return code;
  }
  uint32_t position = static_cast<uint32_t>(offset - reader->block_offset);
  for (;;) {
    uint32_t available = reader->block_size - position;
    uint32_t count = left < available ? static_cast<uint32_t>(left) : available;
    if (count > 0) {
      int32_t written = reader_write(reader, reader->target_handle, reader->output + position, count);
      if (written < 0 || static_cast<uint32_t>(written) != count) return target_file;
      left -= count;
    }
    if (left == 0) return 0;
    code = read_next_block(reader);
    if (code != 0) return code;
    position = 0;
  }
}

}  // namespace cabinet_internal
