// Quantum decoder (cabinet method 2): an arithmetic decoder over seven
// adaptive frequency models feeding an LZ77 window of 2^10 to 2^21 bytes.
// One decode call turns one data block into one frame of at most 32768 bytes;
// models and window history carry over from call to call until reset. A
// folder's last, shorter block may hold a frame coded on to 32768 bytes, of
// which it keeps the head.
//
// Frames are decoded straight into the caller's output buffer. The window
// keeps the history behind the current frame; only matches that reach back
// past the frame's start read it, and the finished frame is appended to it.
// When the window cannot be allocated whole it lives in a spill file opened
// through the callbacks, cached in 4096-byte pages.
#include <cstring>

#include "cabinet/codec.h"
#include "cabinet/quantum_model.h"
#include "cabinet/quantum_tables.h"

namespace {

using quantum_tables::length_base;
using quantum_tables::length_extra;
using quantum_tables::position_base;
using quantum_tables::position_extra;

constexpr char quantum_tag[4] = {'Q', 'D', 'I', 'C'};
constexpr uint32_t quantum_input_slack = 10240;
constexpr uint32_t min_window_bits = 10;
constexpr uint32_t max_window_bits = 21;
constexpr uint32_t page_size = 4096;
constexpr uint32_t min_pages = 3;
constexpr uint32_t max_pages = (1u << max_window_bits) / page_size;

struct SpillPage {
  uint8_t* data;
  int32_t index;  // window page held, -1 for none
  int32_t dirty;
};

struct QuantumState {
  char tag[4];
  CabinetCallbacks callbacks;
  uint32_t window_bits;
  uint32_t window_size;
  uint32_t window_position;  // ring index where the next frame goes
  uint8_t* window;           // null when the window is spilled
  int spill_handle;
  uint32_t page_count;
  SpillPage pages[max_pages];  // most recently used first
  uint8_t page_in_file[max_pages];
  QuantumModels models;
};

QuantumState* checked_instance(void* instance) {
  QuantumState* state = static_cast<QuantumState*>(instance);
  if (state == nullptr || std::memcmp(state->tag, quantum_tag, 4) != 0) return nullptr;
  return state;
}

int window_bits_of(uint16_t type_word, uint32_t* bits) {
  *bits = (type_word >> 8) & 0x1F;
  return *bits >= min_window_bits && *bits <= max_window_bits;
}

// ---- input bits, most significant first; zeros once the input is used up

struct BitReader {
  const uint8_t* next;
  const uint8_t* end;
  uint64_t buffer;  // next bit in bit 63
  uint32_t count;   // bits held in buffer
  uint32_t padding; // zero bytes supplied past the end
};

inline void bits_fill(BitReader& bits) {
  while (bits.count <= 56) {
    uint64_t byte = 0;
    if (bits.next < bits.end) byte = *bits.next++;
    else ++bits.padding;
    bits.buffer |= byte << (56 - bits.count);
    bits.count += 8;
  }
}

// n from 0 to 32.
inline uint32_t bits_take(BitReader& bits, uint32_t n) {
  if (bits.count < n) bits_fill(bits);
  const uint32_t value = static_cast<uint32_t>(bits.buffer >> 1 >> (63 - n));
  bits.buffer <<= n;
  bits.count -= n;
  return value;
}

// ---- arithmetic decoder

struct Coder {
  uint32_t low;
  uint32_t high;
  uint32_t code;
};

// Decodes one symbol of the model, updates the model and renormalises.
inline uint32_t decode_symbol(QuantumModel& model, Coder& coder, BitReader& bits) {
  uint16_t* cumulative = model.cumulative;
  const uint32_t total = cumulative[0];
  const uint32_t range = coder.high - coder.low + 1;
  const uint32_t target = ((((coder.code - coder.low) & 0xFFFF) + 1) * total - 1) / range;
  uint32_t i = 1;
  while (cumulative[i] > target) ++i;  // ends at the trailing 0
  const uint32_t entry = i - 1;
  const uint32_t symbol = model.symbol[entry];

  coder.high = coder.low + (cumulative[entry] * range) / total - 1;
  coder.low = coder.low + (cumulative[entry + 1] * range) / total;

  quantum_model_update(&model, entry);

  // Shift out the leading bits low and high agree on, all at once.
  uint32_t same = ~(coder.low ^ coder.high) & 0xFFFF;
  if (same & 0x8000) {
    uint32_t n = static_cast<uint32_t>(__builtin_clz(~(same << 16)));
    coder.low = (coder.low << n) & 0xFFFF;
    coder.high = ((coder.high << n) | ((1u << n) - 1)) & 0xFFFF;
    coder.code = ((coder.code << n) | bits_take(bits, n)) & 0xFFFF;
  }
  // Then the underflow steps: low is 01..., high is 10...; each drops the
  // second bit and shifts, and the code's top bit ends up flipped once.
  const uint32_t underflow = coder.low & ~coder.high & 0x7FFF;
  if (underflow & 0x4000) {
    uint32_t m = static_cast<uint32_t>(__builtin_clz(~(underflow << 17)));
    coder.low = (coder.low << m) & 0x7FFF;
    coder.high = (((coder.high << m) | ((1u << m) - 1)) & 0xFFFF) | 0x8000;
    coder.code = (((coder.code << m) | bits_take(bits, m)) ^ 0x8000) & 0xFFFF;
  }
  return symbol;
}

// One literal (distance 0) or match of the frame.
struct Step {
  uint32_t length;
  uint32_t distance;
  uint8_t literal;
};

[[gnu::always_inline]] inline void decode_step(QuantumModels& models, Coder& coder, BitReader& bits, Step* step) {
  const uint32_t selector = decode_symbol(models.selector, coder, bits);
  if (selector < 4) {
    step->literal = static_cast<uint8_t>(decode_symbol(models.literal[selector], coder, bits));
    step->distance = 0;
    return;
  }
  uint32_t slot;
  if (selector == 4) {
    step->length = 3;
    slot = decode_symbol(models.position4, coder, bits);
  } else if (selector == 5) {
    step->length = 4;
    slot = decode_symbol(models.position5, coder, bits);
  } else {
    const uint32_t code = decode_symbol(models.length6, coder, bits);
    step->length = length_base[code] + bits_take(bits, length_extra[code]) + 5;
    slot = decode_symbol(models.position6, coder, bits);
  }
  step->distance = position_base[slot] + bits_take(bits, position_extra[slot]) + 1;
}

// ---- window history

// Finds a window page in the spill cache, loading it when it is not held.
uint8_t* spill_page(QuantumState* state, uint32_t index) {
  SpillPage* pages = state->pages;
  uint32_t slot = 0;
  while (slot < state->page_count && pages[slot].index != static_cast<int32_t>(index)) ++slot;
  if (slot == state->page_count) {
    slot = state->page_count - 1;  // the least recently used leaves
    SpillPage& victim = pages[slot];
    const CabinetCallbacks& cb = state->callbacks;
    if (victim.index >= 0 && victim.dirty) {
      if (cb.seek(cb.context, state->spill_handle, static_cast<int32_t>(victim.index * page_size), 0) < 0)
        return nullptr;
      if (cb.write(cb.context, state->spill_handle, victim.data, page_size) != static_cast<int32_t>(page_size))
        return nullptr;
      state->page_in_file[victim.index] = 1;
    }
    victim.index = -1;
    victim.dirty = 0;
    if (state->page_in_file[index]) {
      if (cb.seek(cb.context, state->spill_handle, static_cast<int32_t>(index * page_size), 0) < 0)
        return nullptr;
      if (cb.read(cb.context, state->spill_handle, victim.data, page_size) != static_cast<int32_t>(page_size))
        return nullptr;
    } else {
      std::memset(victim.data, 0, page_size);
    }
    victim.index = static_cast<int32_t>(index);
  }
  if (slot != 0) {
    SpillPage found = pages[slot];
    std::memmove(&pages[1], &pages[0], slot * sizeof(SpillPage));
    pages[0] = found;
  }
  return pages[0].data;
}

// Copies count bytes of history, starting distance bytes before the frame
// start (1 <= distance <= window size), into destination.
int history_read(QuantumState* state, uint32_t distance, uint8_t* destination, uint32_t count) {
  const uint32_t mask = state->window_size - 1;
  uint32_t at = (state->window_position - distance) & mask;
  while (count > 0) {
    uint32_t run = state->window_size - at;
    if (state->window == nullptr) {
      uint32_t in_page = page_size - (at % page_size);
      if (in_page < run) run = in_page;
    }
    if (run > count) run = count;
    const uint8_t* source;
    if (state->window != nullptr) {
      source = state->window + at;
    } else {
      uint8_t* page = spill_page(state, at / page_size);
      if (page == nullptr) return 0;
      source = page + at % page_size;
    }
    std::memcpy(destination, source, run);
    destination += run;
    count -= run;
    at = (at + run) & mask;
  }
  return 1;
}

// Appends a finished frame to the window (only its last window-size bytes matter).
int history_append(QuantumState* state, const uint8_t* frame, uint32_t length) {
  const uint32_t mask = state->window_size - 1;
  if (length > state->window_size) {
    state->window_position = (state->window_position + length - state->window_size) & mask;
    frame += length - state->window_size;
    length = state->window_size;
  }
  uint32_t at = state->window_position;
  while (length > 0) {
    uint32_t run = state->window_size - at;
    if (state->window == nullptr) {
      uint32_t in_page = page_size - (at % page_size);
      if (in_page < run) run = in_page;
    }
    if (run > length) run = length;
    if (state->window != nullptr) {
      std::memcpy(state->window + at, frame, run);
    } else {
      uint8_t* page = spill_page(state, at / page_size);
      if (page == nullptr) return 0;
      std::memcpy(page + at % page_size, frame, run);
      state->pages[0].dirty = 1;
    }
    frame += run;
    length -= run;
    at = (at + run) & mask;
  }
  state->window_position = at;
  return 1;
}

// ---- codec operations

int quantum_query(uint16_t type_word, uint32_t* input_size) {
  uint32_t bits;
  if (!window_bits_of(type_word, &bits)) return codec_bad_parameter;
  if (input_size != nullptr) *input_size = codec_max_frame + quantum_input_slack;
  return codec_ok;
}

void free_spill(QuantumState* state) {
  const CabinetCallbacks& cb = state->callbacks;
  for (uint32_t i = 0; i < state->page_count; ++i) cb.free(cb.context, state->pages[i].data);
  state->page_count = 0;
  if (state->spill_handle != -1) cb.close(cb.context, state->spill_handle);
  state->spill_handle = -1;
}

// Keeps the window in a spill file when it does not fit in memory.
int open_spill(QuantumState* state) {
  char name[6] = {'*', '\0'};
  const uint32_t size = state->window_size;
  std::memcpy(name + 2, &size, sizeof size);
  const CabinetCallbacks& cb = state->callbacks;
  state->spill_handle = cb.open(cb.context, name, cabinet_open_spill_flags, cabinet_permission_read_write);
  if (state->spill_handle == -1) return 0;
  uint32_t wanted = state->window_size / page_size;
  if (wanted < min_pages) wanted = min_pages;
  while (state->page_count < wanted) {
    void* data = cb.alloc(cb.context, page_size);
    if (data == nullptr) break;
    SpillPage& page = state->pages[state->page_count++];
    page.data = static_cast<uint8_t*>(data);
    page.index = -1;
    page.dirty = 0;
  }
  if (state->page_count < min_pages) {
    free_spill(state);
    return 0;
  }
  return 1;
}

int quantum_create(uint16_t type_word, const CabinetCallbacks* callbacks, void** instance) {
  if (instance != nullptr) *instance = nullptr;
  uint32_t bits;
  if (!window_bits_of(type_word, &bits)) return codec_bad_parameter;
  if (callbacks == nullptr || instance == nullptr) return codec_bad_parameter;
  auto* state = static_cast<QuantumState*>(callbacks->alloc(callbacks->context, sizeof(QuantumState)));
  if (state == nullptr) return codec_out_of_memory;
  std::memset(state, 0, sizeof *state);
  state->callbacks = *callbacks;
  state->window_bits = bits;
  state->window_size = 1u << bits;
  state->spill_handle = -1;
  state->window = static_cast<uint8_t*>(callbacks->alloc(callbacks->context, state->window_size));
  if (state->window != nullptr) {
    std::memset(state->window, 0, state->window_size);
  } else if (!open_spill(state)) {
    callbacks->free(callbacks->context, state);
    return codec_out_of_memory;
  }
  quantum_models_init(&state->models, state->window_bits);
  std::memcpy(state->tag, quantum_tag, 4);
  *instance = state;
  return codec_ok;
}

int quantum_decode(void* instance, const uint8_t* input, uint32_t input_length, uint8_t* output,
                   uint32_t output_length, uint32_t* produced) {
  if (produced != nullptr) *produced = 0;
  QuantumState* state = checked_instance(instance);
  if (state == nullptr) return codec_bad_instance;
  if (output_length > codec_max_frame) return codec_frame_too_large;
  if (output_length > 0 && output == nullptr) return codec_bad_data;

  BitReader bits{input, input + input_length, 0, 0, 0};
  if (input == nullptr) bits.end = bits.next;
  Coder coder{0, 0xFFFF, 0};
  coder.code = bits_take(bits, 16);

  const uint32_t window_size = state->window_size;
  uint32_t position = 0;
  while (position < output_length) {
    if (bits.padding > 10) return codec_bad_data;  // far past the end of the input
    Step step{};
    decode_step(state->models, coder, bits, &step);
    if (step.distance == 0) {
      output[position++] = step.literal;
      continue;
    }
    uint32_t length = step.length;
    const uint32_t distance = step.distance;
    if (length > codec_max_frame - position || distance > window_size) return codec_bad_data;

    uint8_t* destination = output + position;
    position += length;
    if (position > output_length) length -= position - output_length;  // the block keeps the head
    if (distance > static_cast<uint32_t>(destination - output)) {
      // Reaches back past the frame start: the head comes from the window.
      const uint32_t before = distance - static_cast<uint32_t>(destination - output);
      const uint32_t head = length < before ? length : before;
      if (!history_read(state, before, destination, head)) return codec_bad_data;
      destination += head;
      length -= head;
    }
    const uint8_t* source = destination - distance;
    for (uint32_t k = 0; k < length; ++k) destination[k] = source[k];
  }
  if (position > output_length) {
    // The last match ran past the block's bytes: the frame was coded to its
    // whole 32 KiB (a folder's last, shorter block keeping its head). The
    // rest of it is decoded without its bytes, and must be as sound.
    while (position < codec_max_frame) {
      if (bits.padding > 10) return codec_bad_data;
      Step step{};
      decode_step(state->models, coder, bits, &step);
      if (step.distance == 0) {
        ++position;
        continue;
      }
      if (step.length > codec_max_frame - position || step.distance > window_size) return codec_bad_data;
      position += step.length;
    }
  }

  // The coder looks up to 16 bits ahead; needing more means the input ran out.
  const uint64_t consumed = (static_cast<uint64_t>(bits.next - input) + bits.padding) * 8 - bits.count;
  if (consumed > static_cast<uint64_t>(input_length) * 8 + 16) return codec_bad_data;
  if (!history_append(state, output, output_length)) return codec_bad_data;
  if (produced != nullptr) *produced = output_length;
  return codec_ok;
}

int quantum_reset(void* instance) {
  QuantumState* state = checked_instance(instance);
  if (state == nullptr) return codec_bad_instance;
  quantum_models_init(&state->models, state->window_bits);
  state->window_position = 0;
  return codec_ok;
}

int quantum_release(void* instance) {
  QuantumState* state = checked_instance(instance);
  if (state == nullptr) return codec_bad_instance;
  std::memset(state->tag, 0, 4);
  const CabinetCallbacks callbacks = state->callbacks;
  if (state->window != nullptr) callbacks.free(callbacks.context, state->window);
  free_spill(state);
  callbacks.free(callbacks.context, state);
  return codec_ok;
}

}  // namespace

const CodecOps quantum_codec = {quantum_query, quantum_create, quantum_decode, quantum_reset,
                                quantum_release};
