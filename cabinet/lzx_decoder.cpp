// LZX codec for cabinet folders: one output frame (at most 32768 bytes) per
// data block, history kept in a window of 2^15 to 2^21 bytes until the next
// reset. Every data block starts a fresh bit stream at its first byte; bits
// are taken most-significant first from 16-bit little-endian words.
#include <cstring>

#include "cabinet/bit_reader.h"
#include "cabinet/byte_order.h"
#include "cabinet/codec.h"
#include "cabinet/huffman.h"
#include "cabinet/lz_copy.h"
#include "cabinet/lzx_tables.h"

namespace {

constexpr uint32_t max_input = codec_max_frame + 6144;
constexpr uint32_t window_spare = 261;
constexpr uint32_t min_window_bits = 15;
constexpr uint32_t max_window_bits = 21;
constexpr uint32_t max_slots = lzx_tables::max_slots;
constexpr uint32_t main_max = 256 + 8 * max_slots;
constexpr uint32_t length_count = 249;
constexpr uint32_t aligned_count = 8;
constexpr uint32_t pretree_count = 20;

constexpr uint32_t main_root = 10;
constexpr uint32_t length_root = 8;
constexpr uint32_t aligned_root = 7;
constexpr uint32_t pretree_root = 8;
constexpr uint32_t main_table_size = huffman_table_size(main_max, main_root, 16);
constexpr uint32_t length_table_size = huffman_table_size(length_count, length_root, 16);
constexpr uint32_t aligned_table_size = huffman_table_size(aligned_count, aligned_root, 7);
constexpr uint32_t pretree_table_size = huffman_table_size(pretree_count, pretree_root, 15);

// E8 translation stops after this many frames, and skips the last bytes of
// each frame: an 0xE8 at frame offset i is looked at only for
// i < frame length - e8_tail, so no operand reaches into the last 6 bytes.
// (This is what LZX compressors and other cabinet readers do; with a tail of
// 6, an 0xE8 at length - 10 ... length - 7 would be translated where the
// compressor left it alone.)
constexpr uint32_t e8_frame_limit = 32768;
constexpr uint32_t e8_tail = 10;

enum BlockType : uint32_t { block_none = 0, block_verbatim = 1, block_aligned = 2, block_uncompressed = 3 };

struct LzxState {
  char tag[4];
  const CabinetCallbacks* callbacks;
  uint8_t* window;  // window_size + window_spare bytes
  uint32_t window_size;
  uint32_t main_count;  // 256 + 8 * position slots
  uint32_t r0, r1, r2;
  uint32_t window_pos;
  uint32_t wrapped;  // 1 once the window has been filled: every offset is history
  uint32_t block_type;
  uint32_t block_size;
  uint32_t block_left;
  uint32_t pad_pending;     // skip one byte before the next header
  uint32_t header_pending;  // the E8 header comes first after a reset
  uint32_t e8_size;         // 0 = no translation
  uint32_t frames;
  uint32_t e8_pos;
  uint32_t match_left;  // rest of a match cut by the end of the window
  uint32_t match_offset;
  uint8_t main_lengths[main_max];
  uint8_t length_lengths[length_count];
  uint8_t aligned_lengths[aligned_count];
  uint32_t main_table[main_table_size];
  uint32_t length_table[length_table_size];
  uint32_t aligned_table[aligned_table_size];
  uint32_t pretree_table[pretree_table_size];
};

constexpr char lzx_tag[4] = {'L', 'D', 'I', 'C'};

using lzx_tables::slot_count;
using lzx_tables::slots;

// The byte position just behind the bits consumed, for a switch to raw bytes.
// Bits up to the next 16-bit boundary are dropped first; on a boundary a
// whole 16-bit word is (the format's 1-16 bits of padding).
inline uint32_t align_to_bytes(LzxBitReader& b) {
  uint32_t partial = b.count & 15;
  uint32_t at = b.pos - (b.count - partial) / 8;
  if (!partial) at += 2;  // the padding word, loaded or not
  b.buffer = 0;
  b.count = 0;
  return at;
}

// Reads lengths[first..last) as deltas from their previous values through a
// freshly sent pre-tree. Block headers come once a block: they are marked
// cold, which also builds them for size in a build for speed.
[[gnu::cold]] bool read_lengths(LzxState* s, LzxBitReader& b, uint8_t* lengths, uint32_t first, uint32_t last) {
  uint8_t pre[pretree_count];
  for (uint32_t i = 0; i < pretree_count; ++i) {
    refill(b);
    pre[i] = static_cast<uint8_t>(take(b, 4));
  }
  if (!huffman_build(s->pretree_table, pretree_table_size, pre, pretree_count, pretree_root, 15,
                     huffman_msb_first, huffman_complete_only))
    return false;
  uint32_t x = first;
  while (x < last) {
    refill(b);
    int32_t z = decode_symbol(b, s->pretree_table, pretree_root);
    if (z < 0) return false;
    if (z <= 16) {
      lengths[x] = static_cast<uint8_t>((lengths[x] + 17 - z) % 17);
      ++x;
      continue;
    }
    uint32_t run;
    uint8_t value = 0;
    if (z == 17) {
      run = 4 + take(b, 4);
    } else if (z == 18) {
      run = 20 + take(b, 5);
    } else {
      run = 4 + take(b, 1);
      int32_t delta = decode_symbol(b, s->pretree_table, pretree_root);
      if (delta < 0 || delta > 16) return false;
      value = static_cast<uint8_t>((lengths[x] + 17 - delta) % 17);
    }
    if (run > last - x) return false;
    while (run--) lengths[x++] = value;
  }
  return !truncated(b);
}

// Reads the header of the next block, and its trees or repeated offsets.
// On return the bit stream is set for the block's contents.
[[gnu::cold]] bool read_block_header(LzxState* s, LzxBitReader& b) {
  if (s->block_type == block_uncompressed || s->block_type == block_none) {
    // Coming from raw bytes (or a fresh data block): the bit stream starts here.
    uint32_t at = b.pos;
    if (s->pad_pending) {
      ++at;
      s->pad_pending = 0;
    }
    restart_bits(b, at);
  }
  refill(b);
  if (s->header_pending) {
    s->header_pending = 0;
    if (take(b, 1)) {
      uint32_t high = take(b, 16);
      uint32_t low = take(b, 16);
      s->e8_size = (high << 16) | low;
    }
    refill(b);
  }
  uint32_t type = take(b, 3);
  uint32_t size = take(b, 8) << 16;
  size |= take(b, 8) << 8;
  size |= take(b, 8);
  if (truncated(b)) return false;

  if (type == block_uncompressed) {
    uint32_t at = align_to_bytes(b);
    if (at > b.length || b.length - at < 12) return false;
    const uint8_t* p = b.data + at;
    s->r0 = read_le32(p);
    s->r1 = read_le32(p + 4);
    s->r2 = read_le32(p + 8);
    b.pos = at + 12;
  } else if (type == block_verbatim || type == block_aligned) {
    if (type == block_aligned) {
      refill(b);
      for (uint32_t i = 0; i < aligned_count; ++i) s->aligned_lengths[i] = static_cast<uint8_t>(take(b, 3));
      if (!huffman_build(s->aligned_table, aligned_table_size, s->aligned_lengths, aligned_count,
                         aligned_root, 7, huffman_msb_first, huffman_allow_empty))
        return false;
    }
    if (!read_lengths(s, b, s->main_lengths, 0, 256)) return false;
    if (!read_lengths(s, b, s->main_lengths, 256, s->main_count)) return false;
    if (!huffman_build(s->main_table, main_table_size, s->main_lengths, s->main_count, main_root, 16,
                       huffman_msb_first, huffman_allow_empty))
      return false;
    if (!read_lengths(s, b, s->length_lengths, 0, length_count)) return false;
    if (!huffman_build(s->length_table, length_table_size, s->length_lengths, length_count,
                       length_root, 16, huffman_msb_first, huffman_allow_empty))
      return false;
  } else {
    return false;
  }
  s->block_type = type;
  s->block_size = size;
  s->block_left = size;
  return true;
}

// Copies a match of `length` bytes to window[pos..pos+length), which stays
// inside the window; the source may wrap around the window's start.
inline void window_copy(uint8_t* window, uint32_t window_size, uint32_t pos, uint32_t offset,
                        uint32_t length) {
  if (offset <= pos) {
    lz::copy_match(window + pos, offset, length);
    return;
  }
  const uint32_t mask = window_size - 1;
  uint32_t from = pos + window_size - offset;
  for (uint32_t i = 0; i < length; ++i) window[pos + i] = window[(from + i) & mask];
}

// Decodes symbols of a verbatim or aligned block into window[pos..end), or
// until the block ends. A match may not run past the end of the frame; one
// cut by the end of the window (frame_ends_here false) leaves its rest in
// match_left. Returns the new window position, or 0xFFFFFFFF for bad data.
template <bool aligned>
uint32_t decode_run(LzxState* s, LzxBitReader& stream, uint32_t pos, uint32_t end, bool frame_ends_here) {
  // Local copies: stores into the window could alias anything reached
  // through a pointer, which would force reloads on every byte.
  LzxBitReader b = stream;
  uint8_t* const window = s->window;
  const uint32_t* const main_table = s->main_table;
  const uint32_t* const length_table = s->length_table;
  const uint32_t* const aligned_table = s->aligned_table;
  const uint32_t window_size = s->window_size;
  const bool wrapped = s->wrapped != 0;
  uint32_t r0 = s->r0, r1 = s->r1, r2 = s->r2;
  const uint32_t start = pos;
  const uint32_t block_end = pos + s->block_left;  // may lie past `end`
  const uint32_t stop = block_end < end ? block_end : end;
  uint32_t match_left = 0;
  constexpr uint32_t bad = 0xFFFFFFFFu;
  while (pos < stop) {
    // 32 bits cover a main symbol and a length symbol; the offset's bits
    // get their own check.
    if (b.count < 32) load_units(b);
    uint32_t e = main_table[peek(b, main_root)];
    if (e & huffman_special) {
      if (e & huffman_invalid) return bad;
      consume(b, main_root);
      e = main_table[(e >> 16) + peek(b, (e >> 8) & 15)];
      if (e & huffman_special) return bad;
    }
    consume(b, e & 31);
    uint32_t symbol = e >> 16;
    if (symbol < 256) {
      window[pos++] = static_cast<uint8_t>(symbol);
      continue;
    }
    symbol -= 256;
    uint32_t length = (symbol & 7) + 2;
    uint32_t slot = symbol >> 3;
    if (length == 9) {
      int32_t extra = decode_symbol(b, length_table, length_root);
      if (extra < 0) return bad;
      length += static_cast<uint32_t>(extra);
    }
    uint32_t offset;
    if (slot < 3) {
      if (slot == 0) {
        offset = r0;
      } else if (slot == 1) {
        offset = r1;
        r1 = r0;
        r0 = offset;
      } else {
        offset = r2;
        r2 = r0;
        r0 = offset;
      }
    } else {
      if (b.count < 24) load_units(b);  // 17 verbatim bits, or 14 and an aligned symbol
      uint32_t extra = slots.extra[slot];
      offset = slots.base[slot] - 2;
      if (aligned && extra >= 3) {
        if (extra > 3) offset += take(b, extra - 3) << 3;
        int32_t low = decode_symbol(b, aligned_table, aligned_root);
        if (low < 0) return bad;
        offset += static_cast<uint32_t>(low);
      } else if (extra) {
        offset += take(b, extra);
      }
      r2 = r1;
      r1 = r0;
      r0 = offset;
    }
    if (offset == 0 || offset > window_size || (!wrapped && offset > pos)) return bad;
    uint32_t room = stop - pos;
    if (length > room) {
      // Past the block, or past the frame: refused. Past the window's end:
      // the rest follows at its start.
      if (length > block_end - pos || frame_ends_here) return bad;
      window_copy(window, window_size, pos, offset, room);
      match_left = length - room;
      pos = stop;
      break;
    }
    window_copy(window, window_size, pos, offset, length);
    pos += length;
  }
  stream = b;
  s->block_left -= pos - start + match_left;
  s->match_left = match_left;
  s->match_offset = r0;
  s->r0 = r0;
  s->r1 = r1;
  s->r2 = r2;
  return pos;
}

// E8 translation of one output frame, undoing the compressor's conversion of
// call targets to absolute positions.
void e8_translate(uint8_t* data, uint32_t length, uint32_t stream_pos, uint32_t size) {
  if (length <= e8_tail) return;
  const uint32_t scan_end = length - e8_tail;
  uint32_t i = 0;
  while (i < scan_end) {
    const void* hit = std::memchr(data + i, 0xE8, scan_end - i);
    if (!hit) break;
    i = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data);
    uint8_t* p = data + i + 1;
    int32_t value = static_cast<int32_t>(read_le32(p));
    int64_t current = static_cast<int64_t>(stream_pos) + i;
    int64_t v = value;
    int64_t out = v;
    bool change = false;
    if (v >= 0 && v < static_cast<int64_t>(size)) {
      out = v - current;
      change = true;
    } else if (v < 0 && v >= -current) {
      out = v + static_cast<int64_t>(size);
      change = true;
    }
    if (change) {
      write_le32(p, static_cast<uint32_t>(out));
    }
    i += 5;
  }
}

bool valid(const void* instance) {
  return instance && std::memcmp(static_cast<const LzxState*>(instance)->tag, lzx_tag, 4) == 0;
}

int lzx_query(uint16_t type_word, uint32_t* input_size) {
  uint32_t bits = (type_word >> 8) & 0x1F;
  if ((type_word & 0x000F) != 3 || bits < min_window_bits || bits > max_window_bits)
    return codec_bad_parameter;
  if (input_size) *input_size = max_input;
  return codec_ok;
}

void reset_state(LzxState* s) {
  std::memset(s->main_lengths, 0, sizeof s->main_lengths);
  std::memset(s->length_lengths, 0, sizeof s->length_lengths);
  s->r0 = s->r1 = s->r2 = 1;
  s->window_pos = 0;
  s->wrapped = 0;
  s->block_type = block_none;
  s->block_size = 0;
  s->block_left = 0;
  s->pad_pending = 0;
  s->header_pending = 1;
  s->e8_size = 0;
  s->frames = 0;
  s->e8_pos = 0;
  s->match_left = 0;
  s->match_offset = 0;
}

int lzx_create(uint16_t type_word, const CabinetCallbacks* callbacks, void** instance) {
  if (!instance) return codec_bad_parameter;
  *instance = nullptr;
  int rc = lzx_query(type_word, nullptr);
  if (rc != codec_ok) return rc;
  if (!callbacks || !callbacks->alloc || !callbacks->free) return codec_bad_parameter;
  uint32_t bits = (type_word >> 8) & 0x1F;
  auto* s = static_cast<LzxState*>(callbacks->alloc(callbacks->context, sizeof(LzxState)));
  if (!s) return codec_out_of_memory;
  std::memset(s, 0, sizeof(LzxState));
  s->window_size = 1u << bits;
  s->window = static_cast<uint8_t*>(callbacks->alloc(callbacks->context, s->window_size + window_spare));
  if (!s->window) {
    callbacks->free(callbacks->context, s);
    return codec_out_of_memory;
  }
  std::memcpy(s->tag, lzx_tag, 4);
  s->callbacks = callbacks;
  s->main_count = 256 + 8 * slot_count(bits);
  reset_state(s);
  *instance = s;
  return codec_ok;
}

int lzx_decode(void* instance, const uint8_t* input, uint32_t input_length, uint8_t* output,
               uint32_t output_length, uint32_t* produced) {
  if (!valid(instance)) return codec_bad_instance;
  auto* s = static_cast<LzxState*>(instance);
  if (produced) *produced = 0;
  if (output_length > codec_max_frame) return codec_frame_too_large;
  if (output_length == 0) return codec_ok;
  if (!output || (!input && input_length) || input_length > max_input) return codec_bad_data;

  // Whatever block goes on, its bits (or raw bytes) start at the first byte.
  LzxBitReader b;
  start_bits(b, input, input_length, 0);

  const uint32_t frame_start = s->window_pos;
  uint32_t left = output_length;
  while (left > 0) {
    uint32_t pos = s->window_pos;
    uint32_t room = s->window_size - pos;
    uint32_t run = left < room ? left : room;
    uint32_t made;
    if (s->match_left) {
      if (s->match_left > left) return codec_bad_data;  // runs past the frame
      made = s->match_left < run ? s->match_left : run;
      window_copy(s->window, s->window_size, pos, s->match_offset, made);
      s->match_left -= made;
    } else {
      if (s->block_left == 0) {
        if (!read_block_header(s, b)) return codec_bad_data;
        continue;
      }
      if (s->block_type == block_uncompressed) {
        made = s->block_left < run ? s->block_left : run;
        if (b.pos > input_length || input_length - b.pos < made) return codec_bad_data;
        std::memcpy(s->window + pos, input + b.pos, made);
        b.pos += made;
        s->block_left -= made;
        if (s->block_left == 0 && (s->block_size & 1)) {
          // The padding byte behind an odd block: here if this data block
          // still holds it, else at the start of the next one.
          if (b.pos < input_length) {
            ++b.pos;
          } else {
            s->pad_pending = 1;
          }
        }
      } else {
        bool frame_ends_here = run == left;
        uint32_t end = s->block_type == block_aligned
                           ? decode_run<true>(s, b, pos, pos + run, frame_ends_here)
                           : decode_run<false>(s, b, pos, pos + run, frame_ends_here);
        if (end == 0xFFFFFFFFu) return codec_bad_data;
        made = end - pos;
      }
    }
    s->window_pos = pos + made;
    if (s->window_pos == s->window_size) {
      s->window_pos = 0;
      s->wrapped = 1;
    }
    left -= made;
  }
  if (s->block_type != block_uncompressed && truncated(b)) return codec_bad_data;

  // The frame leaves through the output buffer; translation touches only that copy.
  uint32_t first = s->window_size - frame_start;
  if (first >= output_length) {
    std::memcpy(output, s->window + frame_start, output_length);
  } else {
    std::memcpy(output, s->window + frame_start, first);
    std::memcpy(output + first, s->window, output_length - first);
  }
  if (s->e8_size && s->frames < e8_frame_limit) e8_translate(output, output_length, s->e8_pos, s->e8_size);
  s->e8_pos += output_length;
  ++s->frames;
  if (produced) *produced = output_length;
  return codec_ok;
}

int lzx_reset(void* instance) {
  if (!valid(instance)) return codec_bad_instance;
  reset_state(static_cast<LzxState*>(instance));
  return codec_ok;
}

int lzx_release(void* instance) {
  if (!valid(instance)) return codec_bad_instance;
  auto* s = static_cast<LzxState*>(instance);
  std::memset(s->tag, 0, 4);
  s->callbacks->free(s->callbacks->context, s->window);
  s->callbacks->free(s->callbacks->context, s);
  return codec_ok;
}

}  // namespace

const CodecOps lzx_codec = {lzx_query, lzx_create, lzx_decode, lzx_reset, lzx_release};
