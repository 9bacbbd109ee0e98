/*
 * Codes a frame in one pass: at each position it enters the bytes already passed into hash chains,
 * looks for the longest match the models can express, and sends a selector with its symbols
 * through the arithmetic coder. Coded bits and raw extra bits are gathered apart in a FrameCoder
 * and merged only when the frame ends. The coder starts afresh for each frame, while models,
 * history and chains stay in the QuantumEncoder. Positions are indexes into history, so trimming
 * it has to move them all together.
 */
#include "builder/cabwriter/quantum_encoder.h"

#include <cstring>

#include "cabinet/quantum_tables.h"

namespace cabwriter {
namespace {

using quantum_tables::length_base;
using quantum_tables::length_extra;
using quantum_tables::position_base;
using quantum_tables::position_extra;

constexpr uint32_t max_match = 259;
constexpr uint32_t hash_bits = 16;

// The bits of one frame: the arithmetic coder's bits, and the raw extra bits
// to be placed between them where the decoder will read them.
struct RawBits {
  uint32_t at;  // arithmetic bits that come before them
  uint32_t value;
  uint32_t count;
};

struct FrameCoder {
  uint32_t low;
  uint32_t high;
  uint32_t pending;  // underflow bits owed, opposite to the next bit
  std::vector<uint8_t> bits;
  std::vector<RawBits> raws;
};

void put_bit(FrameCoder* coder, uint32_t bit) {
  // The owed bits follow at once, inverted: with two pending, a 1 goes out as 100.
  coder->bits.push_back(static_cast<uint8_t>(bit));
  for (; coder->pending > 0; --coder->pending) coder->bits.push_back(static_cast<uint8_t>(bit ^ 1));
}

// The value must be present in the model, since the search for its entry has no other end.
void encode_symbol(QuantumModel* model, uint32_t value, FrameCoder* coder,
                   QuantumEncoderCounts* counts) {
  uint32_t entry = 0;
  while (model->symbol[entry] != value) ++entry;
  const uint32_t range = coder->high - coder->low + 1;
  const uint32_t total = model->cumulative[0];
  // Cumulative counts fall from the total at entry 0, so an entry owns the part between its own
  // count and the next one's. With the full range of 65536, counts 4 and 3 and a total of 4, low
  // becomes 0xC000 and high 0xFFFF, which the loop below shifts out as the bits 11. High comes
  // first because it needs the old low.
  coder->high = coder->low + model->cumulative[entry] * range / total - 1;
  coder->low = coder->low + model->cumulative[entry + 1] * range / total;
  // The update waits until the interval is taken: a decoder can only find this symbol with the
  // counts from before it.
  const QuantumModelChange change = quantum_model_update(model, entry);
  if (change != quantum_model_counted) ++counts->rescales;
  if (change == quantum_model_reordered) ++counts->reorders;
  for (;;) {
    if ((coder->high & 0x8000) == (coder->low & 0x8000)) {
      put_bit(coder, coder->high >> 15);
    } else if ((coder->low & 0x4000) && !(coder->high & 0x4000)) {
      // Here low starts with 01 and high with 10, so the next bit is still open. Dropping the
      // second bit of both and owing one keeps the range above 0x4000 when the loop ends;
      // otherwise it could shrink around the middle until symbols no longer had distinct
      // intervals.
      ++coder->pending;
      coder->low &= 0x3FFF;
      coder->high |= 0x4000;
    } else {
      break;
    }
    coder->low = (coder->low << 1) & 0xFFFF;
    coder->high = ((coder->high << 1) | 1) & 0xFFFF;
  }
}

// The decoder reads raw bits right after the symbol before them, when it has
// taken 16 bits more than the coder has shifted out.
void put_raw(FrameCoder* coder, uint32_t value, uint32_t count) {
  if (count == 0) return;
  coder->raws.push_back({16 + static_cast<uint32_t>(coder->bits.size()) + coder->pending, value, count});
}

// Ends the frame: two bits pick a value inside the final range, and zeros
// fill the decoder's 16-bit look-ahead; then raw bits are merged in.
void finish_frame(FrameCoder* coder, std::vector<uint8_t>* block) {
  // Taken before the closing bits are added. Shifted and pending bits together never decrease, so
  // no raw entry's position lies beyond this length.
  const uint32_t needed = 16 + static_cast<uint32_t>(coder->bits.size()) + coder->pending;
  ++coder->pending;
  // The extra pending bit makes this 01 or 10, that is 0x4000 or 0x8000 once zeros follow. The
  // loop in encode_symbol leaves high at 0x8000 or more, and at 0xC000 or more when low is not
  // below 0x4000, so the value lies inside the range.
  put_bit(coder, coder->low < 0x4000 ? 0 : 1);
  if (coder->bits.size() < needed) coder->bits.resize(needed, 0);

  uint32_t byte = 0;
  uint32_t filled = 0;
  auto emit = [&](uint32_t bit) {
    byte = (byte << 1) | bit;
    if (++filled == 8) {
      block->push_back(static_cast<uint8_t>(byte));
      byte = 0;
      filled = 0;
    }
  };
  size_t next = 0;
  for (const RawBits& raw : coder->raws) {
    for (; next < raw.at; ++next) emit(coder->bits[next]);
    // Raw values go out highest bit first. Entries with the same position keep the order in which
    // they were put.
    for (uint32_t k = raw.count; k-- > 0;) emit((raw.value >> k) & 1);
  }
  for (; next < coder->bits.size(); ++next) emit(coder->bits[next]);
  while (filled != 0) emit(0);
}

// Finds the last slot whose base is not above the value; the remainder travels as raw bits.
uint32_t slot_of(uint32_t distance_minus_one) {
  uint32_t slot = 41;
  while (position_base[slot] > distance_minus_one) --slot;
  return slot;
}

uint32_t length_code_of(uint32_t length_minus_five) {
  uint32_t code = 26;
  while (length_base[code] > length_minus_five) --code;
  return code;
}

// Largest distance the model's slots can express.
uint32_t reach_of(const QuantumModel& model) {
  const uint32_t last = model.entries - 1;
  // Slots hold distance minus one, so the last slot's end is itself the largest distance.
  return position_base[last] + (1u << position_extra[last]);
}

uint32_t hash_at(const uint8_t* p) {
  const uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  return (v * 2654435761u) >> (32 - hash_bits);
}

// The longest match at position that some selector can code: length 3 within
// model 4's reach, 4 within model 5's, 5 and more within the window.
uint32_t find_match(QuantumEncoder* e, uint32_t position, uint32_t limit, uint32_t* distance) {
  const uint8_t* h = e->history.data();
  const uint32_t reach4 = reach_of(e->models.position4);
  const uint32_t reach5 = reach_of(e->models.position5);
  uint32_t best = 0;
  int32_t candidate = e->head[hash_at(h + position)];
  // Chains run from the newest position to older ones, so distances only grow and the first one
  // past the window ends the search. Among equal lengths the nearest wins, as only a longer match
  // replaces it.
  for (uint32_t tries = 0; candidate >= 0 && tries < e->max_chain; ++tries) {
    const uint32_t d = position - static_cast<uint32_t>(candidate);
    if (d > e->window_size) break;
    uint32_t n = 0;
    while (n < limit && h[candidate + n] == h[position + n]) ++n;
    uint32_t usable = 0;
    if (n >= 5) usable = n;
    else if (n == 4 && d <= reach5) usable = 4;
    else if (n >= 3 && d <= reach4) usable = 3;
    if (usable > best) {
      best = usable;
      *distance = d;
      if (best == limit) break;
    }
    candidate = e->previous[candidate];
  }
  return best;
}

// Drops history that no match can reach any more, so a long folder needs
// memory for about two windows, not for everything since the reset.
void trim_history(QuantumEncoder* e) {
  // With 10 window bits 33792 bytes are kept, and trimming waits until there are more than 67584,
  // so the move is not paid for on every frame.
  const size_t keep = size_t{e->window_size} + quantum_max_frame;
  if (e->history.size() <= 2 * keep) return;
  const int32_t drop = static_cast<int32_t>(e->history.size() - keep);
  auto rebase = [drop](int32_t& p) { p = p >= drop ? p - drop : -1; };
  e->history.erase(e->history.begin(), e->history.begin() + drop);
  e->previous.erase(e->previous.begin(), e->previous.begin() + drop);
  for (int32_t& p : e->previous) rebase(p);
  for (int32_t& p : e->head) rebase(p);
  // Cannot go below zero: after a frame, hashed trails the end by at most one match of 259 bytes,
  // far less than what is kept.
  e->hashed -= static_cast<uint32_t>(drop);
}

}  // namespace

void quantum_encoder_reset(QuantumEncoder* e) {
  quantum_models_init(&e->models, e->window_bits);
  e->history.clear();
  e->previous.clear();
  e->head.assign(size_t{1} << hash_bits, -1);
  e->hashed = 0;
  std::memset(&e->counts, 0, sizeof e->counts);
}

int quantum_encoder_init(QuantumEncoder* e, uint32_t window_bits) {
  if (window_bits < 10 || window_bits > 21) return 0;
  e->window_bits = window_bits;
  e->window_size = 1u << window_bits;
  if (e->max_chain == 0) e->max_chain = 1;
  quantum_encoder_reset(e);
  return 1;
}

uint16_t quantum_type_word(uint32_t window_bits) {
  // 21 window bits give 0x1502.
  return static_cast<uint16_t>(2 | (window_bits << 8));
}

int quantum_encode_frame(QuantumEncoder* e, const uint8_t* data, uint32_t length,
                         std::vector<uint8_t>* block) {
  if (length == 0 || length > quantum_max_frame) return 0;
  const uint32_t start = static_cast<uint32_t>(e->history.size());
  const uint32_t end = start + length;
  e->history.insert(e->history.end(), data, data + length);
  e->previous.resize(end, -1);

  FrameCoder coder{0, 0xFFFF, 0, {}, {}};
  coder.bits.reserve(size_t{length} * 10);
  QuantumEncoderCounts* counts = &e->counts;
  uint32_t position = start;
  while (position < end) {
    // Only positions before the current one are entered, so a match never finds itself at distance
    // 0; after a match this catches up on the bytes it covered. A hash takes three bytes, so the
    // frame's last two positions wait until the next frame supplies what follows them.
    while (e->hashed < position && e->hashed + 2 < end) {
      const uint32_t key = hash_at(e->history.data() + e->hashed);
      e->previous[e->hashed] = e->head[key];
      e->head[key] = static_cast<int32_t>(e->hashed);
      ++e->hashed;
    }
    uint32_t limit = end - position;
    if (limit > max_match) limit = max_match;
    uint32_t distance = 0;
    const uint32_t match = limit >= 3 ? find_match(e, position, limit, &distance) : 0;
    if (match == 0) {
      const uint32_t value = e->history[position];
      encode_symbol(&e->models.selector, value >> 6, &coder, counts);
      // The top two bits pick selector 0 to 3 and the literal model, which then codes the whole
      // byte: 0x41 goes as selector 1 and symbol 0x41 in literal[1].
      encode_symbol(&e->models.literal[value >> 6], value, &coder, counts);
      ++counts->literals;
      ++position;
      continue;
    }
    const uint32_t slot = slot_of(distance - 1);
    const uint32_t extra = distance - 1 - position_base[slot];
    if (match == 3) {
      encode_symbol(&e->models.selector, 4, &coder, counts);
      encode_symbol(&e->models.position4, slot, &coder, counts);
    } else if (match == 4) {
      encode_symbol(&e->models.selector, 5, &coder, counts);
      encode_symbol(&e->models.position5, slot, &coder, counts);
    } else {
      const uint32_t code = length_code_of(match - 5);
      encode_symbol(&e->models.selector, 6, &coder, counts);
      encode_symbol(&e->models.length6, code, &coder, counts);
      // The length's raw bits must be put before the slot is coded, as their place is counted from
      // the bits shifted out so far.
      put_raw(&coder, match - 5 - length_base[code], length_extra[code]);
      encode_symbol(&e->models.position6, slot, &coder, counts);
    }
    put_raw(&coder, extra, position_extra[slot]);
    ++counts->matches[match == 3 ? 0 : match == 4 ? 1 : 2];
    if (distance > counts->longest_distance) counts->longest_distance = distance;
    position += match;
  }
  finish_frame(&coder, block);
  trim_history(e);
  return 1;
}

}  // namespace cabwriter
