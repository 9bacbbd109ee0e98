// MSZIP codec: each data block is "CK" followed by raw deflate data (stored,
// fixed and dynamic blocks). The reader's 32768-byte output buffer doubles as
// the deflate history: a distance that reaches before the start of the block
// reads the previous block's bytes at the same buffer positions, so the
// buffer handed to decode must be the same one on every call of a folder.
#include <cstring>

#include "cabinet/bit_reader.h"
#include "cabinet/codec.h"
#include "cabinet/huffman.h"
#include "cabinet/lz_copy.h"

namespace {

constexpr uint32_t history_size = 32768;
constexpr uint32_t max_input = codec_max_frame + 12;

constexpr uint32_t literal_root = 10;
constexpr uint32_t distance_root = 8;
constexpr uint32_t code_length_root = 7;
constexpr uint32_t literal_table_size = huffman_table_size(288, literal_root, 15);
constexpr uint32_t distance_table_size = huffman_table_size(32, distance_root, 15);
constexpr uint32_t code_length_table_size = huffman_table_size(19, code_length_root, 7);

struct MszipState {
  char tag[4];
  const CabinetCallbacks* callbacks;
  // Buffer positions [0, filled) hold bytes made since the last reset; a
  // distance reaching anywhere else is refused.
  uint32_t filled;
  uint32_t fixed_literal[literal_table_size];
  uint32_t fixed_distance[distance_table_size];
  uint32_t literal[literal_table_size];
  uint32_t distance[distance_table_size];
  uint32_t code_length[code_length_table_size];
};

constexpr char mszip_tag[4] = {'M', 'D', 'I', 'C'};

constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Tables are built once a block or once for all: marked cold, which also
// builds them for size in a build for speed.
[[gnu::cold]] void build_fixed_tables(MszipState* s) {
  uint8_t lengths[288];
  for (uint32_t i = 0; i < 144; ++i) lengths[i] = 8;
  for (uint32_t i = 144; i < 256; ++i) lengths[i] = 9;
  for (uint32_t i = 256; i < 280; ++i) lengths[i] = 7;
  for (uint32_t i = 280; i < 288; ++i) lengths[i] = 8;
  huffman_build(s->fixed_literal, literal_table_size, lengths, 288, literal_root, 15, huffman_lsb_first,
                huffman_complete_only);
  for (uint32_t i = 0; i < 32; ++i) lengths[i] = 5;
  huffman_build(s->fixed_distance, distance_table_size, lengths, 32, distance_root, 15,
                huffman_lsb_first, huffman_complete_only);
}

// Reads a dynamic block's code lengths and builds its two tables.
[[gnu::cold]] bool read_dynamic_tables(MszipState* s, DeflateBitReader& b) {
  refill(b);
  uint32_t literal_count = take(b, 5) + 257;
  uint32_t distance_count = take(b, 5) + 1;
  uint32_t code_length_count = take(b, 4) + 4;
  if (literal_count > 286 || distance_count > 30) return false;

  uint8_t lengths[286 + 30] = {};
  for (uint32_t i = 0; i < code_length_count; ++i) {
    refill(b);
    lengths[code_length_order[i]] = static_cast<uint8_t>(take(b, 3));
  }
  if (!huffman_build(s->code_length, code_length_table_size, lengths, 19, code_length_root, 7,
                     huffman_lsb_first, huffman_complete_only))
    return false;

  const uint32_t total = literal_count + distance_count;
  uint32_t i = 0;
  while (i < total) {
    refill(b);
    int32_t symbol = decode_symbol(b, s->code_length, code_length_root);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + take(b, 2);
    } else if (symbol == 17) {
      repeat = 3 + take(b, 3);
    } else {
      repeat = 11 + take(b, 7);
    }
    if (repeat > total - i) return false;
    while (repeat--) lengths[i++] = value;
  }
  if (truncated(b)) return false;
  if (lengths[256] == 0) return false;  // the block could never end
  if (!huffman_build(s->literal, literal_table_size, lengths, literal_count, literal_root, 15,
                     huffman_lsb_first, huffman_allow_single))
    return false;
  return huffman_build(s->distance, distance_table_size, lengths + literal_count, distance_count,
                       distance_root, 15, huffman_lsb_first,
                       huffman_allow_single | huffman_allow_empty) != 0;
}

enum BlockEnd { block_done, block_full, block_error };

// Decodes one Huffman-coded block into out[*pos..], stopping at its end code
// or when the buffer is full.
BlockEnd inflate_block(MszipState* s, DeflateBitReader& stream, const uint32_t* literal_table,
                       const uint32_t* distance_table, uint8_t* out, uint32_t* position) {
  // A local copy: stores into the output could alias the caller's reader,
  // which would force reloads on every byte.
  DeflateBitReader b = stream;
  uint32_t pos = *position;
  const uint32_t filled = s->filled;
  BlockEnd result = block_error;
  for (;;) {
    if (pos >= history_size) {
      result = block_full;
      break;
    }
    // 32 bits cover a literal/length code and its extra bits; the distance
    // gets its own check.
    if (b.count < 32) refill(b);
    uint32_t e = literal_table[peek(b, literal_root)];
    if (e & huffman_special) {
      if (e & huffman_invalid) break;
      consume(b, literal_root);
      e = literal_table[(e >> 16) + peek(b, (e >> 8) & 15)];
      if (e & huffman_special) break;
    }
    consume(b, e & 31);
    uint32_t symbol = e >> 16;
    if (symbol < 256) {
      out[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) {
      result = block_done;
      break;
    }
    symbol -= 257;
    if (symbol >= 29) break;
    uint32_t length = length_base[symbol] + take(b, length_extra[symbol]);

    if (b.count < 28) refill(b);
    e = distance_table[peek(b, distance_root)];
    if (e & huffman_special) {
      if (e & huffman_invalid) break;
      consume(b, distance_root);
      e = distance_table[(e >> 16) + peek(b, (e >> 8) & 15)];
      if (e & huffman_special) break;
    }
    consume(b, e & 31);
    uint32_t dsym = e >> 16;
    if (dsym >= 30) break;
    uint32_t distance = distance_base[dsym] + take(b, distance_extra[dsym]);

    if (length > history_size - pos) break;
    if (distance <= pos) {
      lz::copy_match(out + pos, distance, length);
    } else {
      // Reaches into the previous block's bytes at the same positions.
      uint32_t from = pos + history_size - distance;
      uint32_t head = history_size - from;
      if (head > length) head = length;
      if (from + head > filled) break;
      // The source lies ahead of the destination: a forward copy is safe.
      for (uint32_t i = 0; i < head; ++i) out[pos + i] = out[from + i];
      if (length > head) lz::copy_match(out + pos + head, distance, length - head);
    }
    pos += length;
  }
  stream = b;
  *position = pos;
  return result;
}

bool valid(const void* instance) {
  return instance && std::memcmp(static_cast<const MszipState*>(instance)->tag, mszip_tag, 4) == 0;
}

int mszip_query(uint16_t type_word, uint32_t* input_size) {
  if ((type_word & 0x000F) != 1) return codec_bad_parameter;
  if (input_size) *input_size = max_input;
  return codec_ok;
}

int mszip_create(uint16_t type_word, const CabinetCallbacks* callbacks, void** instance) {
  if (!instance) return codec_bad_parameter;
  *instance = nullptr;
  int rc = mszip_query(type_word, nullptr);
  if (rc != codec_ok) return rc;
  if (!callbacks || !callbacks->alloc || !callbacks->free) return codec_bad_parameter;
  auto* s = static_cast<MszipState*>(callbacks->alloc(callbacks->context, sizeof(MszipState)));
  if (!s) return codec_out_of_memory;
  std::memset(s, 0, sizeof(MszipState));
  std::memcpy(s->tag, mszip_tag, 4);
  s->callbacks = callbacks;
  build_fixed_tables(s);
  *instance = s;
  return codec_ok;
}

int mszip_decode(void* instance, const uint8_t* input, uint32_t input_length, uint8_t* output,
                 uint32_t output_length, uint32_t* produced) {
  if (!valid(instance)) return codec_bad_instance;
  auto* s = static_cast<MszipState*>(instance);
  if (produced) *produced = 0;
  if (output_length > codec_max_frame) return codec_frame_too_large;
  if (!output || !input || input_length > max_input || input_length < 2) return codec_bad_data;
  if (input[0] != 'C' || input[1] != 'K') return codec_bad_data;

  DeflateBitReader b;
  start_bits(b, input, input_length, 2);
  uint32_t pos = 0;
  for (;;) {
    refill(b);
    uint32_t final_block = take(b, 1);
    uint32_t type = take(b, 2);
    if (truncated(b)) return codec_bad_data;
    if (type == 0) {
      // Stored: skip to the byte boundary, then LEN, NLEN and the bytes.
      consume(b, b.count & 7);
      uint32_t at = b.pos - b.count / 8;
      b.buffer = 0;
      b.count = 0;
      if (at > input_length || input_length - at < 4) return codec_bad_data;
      uint32_t length = read_le16(input + at);
      uint32_t check = read_le16(input + at + 2);
      at += 4;
      if ((length ^ check) != 0xFFFF) return codec_bad_data;
      if (length > input_length - at || length > history_size - pos) return codec_bad_data;
      std::memcpy(output + pos, input + at, length);
      pos += length;
      b.pos = at + length;
    } else if (type == 3) {
      return codec_bad_data;
    } else {
      const uint32_t* literal_table = s->fixed_literal;
      const uint32_t* distance_table = s->fixed_distance;
      if (type == 2) {
        if (!read_dynamic_tables(s, b)) return codec_bad_data;
        literal_table = s->literal;
        distance_table = s->distance;
      }
      BlockEnd end = inflate_block(s, b, literal_table, distance_table, output, &pos);
      if (end == block_error || truncated(b)) return codec_bad_data;
      if (end == block_full) break;
    }
    if (final_block || pos >= history_size) break;
  }
  if (pos > s->filled) s->filled = pos;
  if (produced) *produced = pos;
  return codec_ok;
}

int mszip_reset(void* instance) {
  if (!valid(instance)) return codec_bad_instance;
  static_cast<MszipState*>(instance)->filled = 0;
  return codec_ok;
}

int mszip_release(void* instance) {
  if (!valid(instance)) return codec_bad_instance;
  auto* s = static_cast<MszipState*>(instance);
  std::memset(s->tag, 0, 4);
  s->callbacks->free(s->callbacks->context, s);
  return codec_ok;
}

}  // namespace

const CodecOps mszip_codec = {mszip_query, mszip_create, mszip_decode, mszip_reset, mszip_release};
