#include "builder/cabwriter/lzx_encoder.h"

#include <algorithm>
#include <cstring>

#include "builder/cabwriter/huffman_lengths.h"

namespace {

constexpr uint32_t frame_size = 32768;
constexpr uint32_t e8_frame_limit = 32768;  // frames from this one on are not translated
// An E8 byte is translated only when it lies before the frame's last 10
// bytes, so its operand never reaches into the last 6.
constexpr uint32_t e8_tail = 10;
constexpr int min_match = 2;
constexpr int max_match = 257;
constexpr int length_symbols = 249;
constexpr int aligned_symbols = 8;
constexpr int pretree_symbols = 20;
constexpr int max_slots = 50;
constexpr int max_main = 256 + 8 * max_slots;
constexpr int max_frames_per_block = 64;

enum BlockType { block_verbatim = 1, block_aligned = 2, block_uncompressed = 3 };

struct SlotTables {
  uint8_t extra[max_slots + 1];
  uint32_t base[max_slots + 2];
};

const SlotTables& slot_tables() {
  static const SlotTables t = [] {
    SlotTables s{};
    uint32_t base = 0;
    for (int i = 0; i <= max_slots; ++i) {
      int e = i < 4 ? 0 : std::min(i / 2 - 1, 17);
      s.extra[i] = uint8_t(e);
      s.base[i] = base;
      base += 1u << e;
    }
    s.base[max_slots + 1] = base;
    return s;
  }();
  return t;
}

int slot_count(int window_bits) {
  const SlotTables& t = slot_tables();
  int n = 0;
  while (t.base[n] < (1u << window_bits)) ++n;
  return n;
}

// Position slot of a formatted offset (repeat index 0-2 or offset + 2).
int slot_of(uint32_t formatted) {
  if (formatted < 4) return int(formatted);
  if (formatted >= 262144) return 36 + int((formatted - 262144) >> 17);
  int high = 31 - __builtin_clz(formatted);
  return 2 * high + int((formatted >> (high - 1)) & 1);
}

// One parsed symbol: a literal (length 0, formatted = byte) or a match.
struct Item {
  uint32_t formatted;
  uint16_t length;
};

struct Stats {
  uint32_t main[max_main];
  uint32_t length[length_symbols];
  uint32_t aligned[aligned_symbols];
  uint64_t extra_verbatim;  // extra offset bits in a verbatim block
  uint64_t extra_aligned;   // verbatim part of the extra bits in an aligned block
};

void add_item(Stats* s, const Item& item) {
  if (item.length == 0) {
    s->main[item.formatted]++;
    return;
  }
  const SlotTables& t = slot_tables();
  int slot = slot_of(item.formatted);
  int header = std::min(item.length - min_match, 7);
  s->main[256 + slot * 8 + header]++;
  if (header == 7) s->length[item.length - min_match - 7]++;
  int extra = t.extra[slot];
  s->extra_verbatim += uint64_t(extra);
  if (extra >= 3) {
    s->extra_aligned += uint64_t(extra - 3);
    s->aligned[(item.formatted - t.base[slot]) & 7]++;
  } else {
    s->extra_aligned += uint64_t(extra);
  }
}

void add_stats(Stats* to, const Stats& from) {
  for (int i = 0; i < max_main; ++i) to->main[i] += from.main[i];
  for (int i = 0; i < length_symbols; ++i) to->length[i] += from.length[i];
  for (int i = 0; i < aligned_symbols; ++i) to->aligned[i] += from.aligned[i];
  to->extra_verbatim += from.extra_verbatim;
  to->extra_aligned += from.extra_aligned;
}

// Lengths for a tree that every decoder can build: complete, at least two
// symbols, so symbols absent from the block get a place only when needed.
void tree_lengths(const uint32_t* freqs, int count, int limit, uint8_t* lengths) {
  uint32_t local[max_main];
  std::memcpy(local, freqs, sizeof(uint32_t) * size_t(count));
  int used = 0;
  for (int i = 0; i < count; ++i) used += local[i] != 0;
  for (int i = 0; used < 2 && i < count; ++i)
    if (!local[i]) {
      local[i] = 1;
      ++used;
    }
  huffman_lengths(local, count, limit, lengths);
}

// ---- bit output: 16-bit little-endian words, bits taken high first.
struct BitWriter {
  std::vector<uint8_t>* out;
  uint64_t acc;
  int count;
};

void put_bits(BitWriter* w, uint32_t value, int bits) {
  if (bits == 0) return;
  w->acc = (w->acc << bits) | (value & ((1ull << bits) - 1));
  w->count += bits;
  while (w->count >= 16) {
    uint32_t word = uint32_t(w->acc >> (w->count - 16)) & 0xFFFF;
    w->out->push_back(uint8_t(word));
    w->out->push_back(uint8_t(word >> 8));
    w->count -= 16;
  }
  w->acc &= (1ull << w->count) - 1;
}

void align_bits(BitWriter* w) {
  if (w->count) put_bits(w, 0, 16 - w->count);
}

// ---- tree transmission through the pre-tree.
struct PreSymbol {
  uint8_t symbol;
  uint8_t extra_bits;
  uint8_t extra;
  uint8_t delta;  // for symbol 19: the delta symbol that follows
};

void pretree_symbols_for(const uint8_t* prev, const uint8_t* next, int count,
                         std::vector<PreSymbol>* out) {
  out->clear();
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && next[i + run] == next[i]) ++run;
    if (next[i] == 0 && run >= 20) {
      int take = std::min(run, 51);
      out->push_back({18, 5, uint8_t(take - 20), 0});
      i += take;
    } else if (next[i] == 0 && run >= 4) {
      int take = std::min(run, 19);
      out->push_back({17, 4, uint8_t(take - 4), 0});
      i += take;
    } else if (run >= 4) {
      int take = std::min(run, 5);
      uint8_t delta = uint8_t((prev[i] + 17 - next[i]) % 17);
      out->push_back({19, 1, uint8_t(take - 4), delta});
      i += take;
    } else {
      out->push_back({uint8_t((prev[i] + 17 - next[i]) % 17), 0, 0, 0});
      ++i;
    }
  }
}

struct PreTree {
  std::vector<PreSymbol> symbols;
  uint8_t lengths[pretree_symbols];
  uint16_t codes[pretree_symbols];
  uint64_t bits;  // cost of the whole part, pre-tree lengths included
};

void plan_tree_part(const uint8_t* prev, const uint8_t* next, int count, PreTree* p) {
  pretree_symbols_for(prev, next, count, &p->symbols);
  uint32_t freqs[pretree_symbols] = {};
  for (const PreSymbol& s : p->symbols) {
    freqs[s.symbol]++;
    if (s.symbol == 19) freqs[s.delta]++;
  }
  tree_lengths(freqs, pretree_symbols, 15, p->lengths);
  huffman_codes(p->lengths, pretree_symbols, p->codes);
  p->bits = 4 * pretree_symbols;
  for (const PreSymbol& s : p->symbols) {
    p->bits += p->lengths[s.symbol] + s.extra_bits;
    if (s.symbol == 19) p->bits += p->lengths[s.delta];
  }
}

void write_tree_part(BitWriter* w, const PreTree& p) {
  for (int i = 0; i < pretree_symbols; ++i) put_bits(w, p.lengths[i], 4);
  for (const PreSymbol& s : p.symbols) {
    put_bits(w, p.codes[s.symbol], p.lengths[s.symbol]);
    put_bits(w, s.extra, s.extra_bits);
    if (s.symbol == 19) put_bits(w, p.codes[s.delta], p.lengths[s.delta]);
  }
}

// ---- block planning.
struct Plan {
  int type;
  uint8_t main[max_main];
  uint8_t length[length_symbols];
  uint8_t aligned[aligned_symbols];
  PreTree parts[3];
  uint64_t bits;
};

struct Encoder {
  int slots;
  int main_count;
  uint32_t e8_size;
  int header_pending;  // the E8 header goes before the first block
  uint8_t prev_main[max_main];
  uint8_t prev_length[length_symbols];
  std::vector<std::vector<uint8_t>>* frames;
};

uint64_t symbol_bits(const uint32_t* freqs, const uint8_t* lengths, int count) {
  uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits += uint64_t(freqs[i]) * lengths[i];
  return bits;
}

// Plans a verbatim or aligned block for the stats, against the previous
// tree lengths given; plan->bits is the block's whole size in bits.
void plan_block(const Encoder& e, const Stats& s, const uint8_t* prev_main,
                const uint8_t* prev_length, Plan* plan) {
  tree_lengths(s.main, e.main_count, 16, plan->main);
  tree_lengths(s.length, length_symbols, 16, plan->length);
  plan_tree_part(prev_main, plan->main, 256, &plan->parts[0]);
  plan_tree_part(prev_main + 256, plan->main + 256, e.main_count - 256, &plan->parts[1]);
  plan_tree_part(prev_length, plan->length, length_symbols, &plan->parts[2]);
  uint64_t common = 27 + plan->parts[0].bits + plan->parts[1].bits + plan->parts[2].bits +
                    symbol_bits(s.main, plan->main, e.main_count) +
                    symbol_bits(s.length, plan->length, length_symbols);
  uint64_t verbatim = common + s.extra_verbatim;
  tree_lengths(s.aligned, aligned_symbols, 7, plan->aligned);
  uint64_t aligned = common + 3 * aligned_symbols + s.extra_aligned +
                     symbol_bits(s.aligned, plan->aligned, aligned_symbols);
  plan->type = aligned < verbatim ? block_aligned : block_verbatim;
  plan->bits = std::min(aligned, verbatim);
}

void write_e8_header(Encoder* e, BitWriter* w) {
  if (!e->header_pending) return;
  e->header_pending = 0;
  if (e->e8_size) {
    put_bits(w, 1, 1);
    put_bits(w, e->e8_size >> 16, 16);
    put_bits(w, e->e8_size & 0xFFFF, 16);
  } else {
    put_bits(w, 0, 1);
  }
}

void write_block_header(BitWriter* w, int type, uint32_t size) {
  put_bits(w, uint32_t(type), 3);
  put_bits(w, (size >> 16) & 0xFF, 8);
  put_bits(w, (size >> 8) & 0xFF, 8);
  put_bits(w, size & 0xFF, 8);
}

void write_item(BitWriter* w, const Item& item, const Plan& plan, const uint16_t* main_codes,
                const uint16_t* length_codes, const uint16_t* aligned_codes) {
  if (item.length == 0) {
    put_bits(w, main_codes[item.formatted], plan.main[item.formatted]);
    return;
  }
  const SlotTables& t = slot_tables();
  int slot = slot_of(item.formatted);
  int header = std::min(item.length - min_match, 7);
  int symbol = 256 + slot * 8 + header;
  put_bits(w, main_codes[symbol], plan.main[symbol]);
  if (header == 7) {
    int l = item.length - min_match - 7;
    put_bits(w, length_codes[l], plan.length[l]);
  }
  int extra = t.extra[slot];
  uint32_t value = item.formatted - t.base[slot];
  if (plan.type == block_aligned && extra >= 3) {
    put_bits(w, value >> 3, extra - 3);
    put_bits(w, aligned_codes[value & 7], plan.aligned[value & 7]);
  } else {
    put_bits(w, value, extra);
  }
}

// Writes one verbatim or aligned block made of whole frames.
void emit_block(Encoder* e, const std::vector<std::vector<Item>>& items,
                const std::vector<uint32_t>& lengths, const Stats& s) {
  Plan plan;
  plan_block(*e, s, e->prev_main, e->prev_length, &plan);
  uint16_t main_codes[max_main], length_codes[length_symbols], aligned_codes[aligned_symbols];
  huffman_codes(plan.main, e->main_count, main_codes);
  huffman_codes(plan.length, length_symbols, length_codes);
  huffman_codes(plan.aligned, aligned_symbols, aligned_codes);
  uint32_t total = 0;
  for (uint32_t l : lengths) total += l;
  for (size_t f = 0; f < items.size(); ++f) {
    e->frames->emplace_back();
    BitWriter w{&e->frames->back(), 0, 0};
    if (f == 0) {
      write_e8_header(e, &w);
      write_block_header(&w, plan.type, total);
      if (plan.type == block_aligned)
        for (int i = 0; i < aligned_symbols; ++i) put_bits(&w, plan.aligned[i], 3);
      for (const PreTree& part : plan.parts) write_tree_part(&w, part);
    }
    for (const Item& item : items[f])
      write_item(&w, item, plan, main_codes, length_codes, aligned_codes);
    align_bits(&w);
  }
  std::memcpy(e->prev_main, plan.main, sizeof plan.main);
  std::memcpy(e->prev_length, plan.length, sizeof plan.length);
}

// One frame as an uncompressed block; r holds the repeated offsets as they
// stand after the frame, which the decoder takes from the block header.
void emit_uncompressed(Encoder* e, const uint8_t* bytes, uint32_t length, const uint32_t* r) {
  e->frames->emplace_back();
  std::vector<uint8_t>* out = &e->frames->back();
  BitWriter w{out, 0, 0};
  write_e8_header(e, &w);
  write_block_header(&w, block_uncompressed, length);
  align_bits(&w);
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) out->push_back(uint8_t(r[i] >> (8 * b)));
  out->insert(out->end(), bytes, bytes + length);
  if (length & 1) out->push_back(0);
}

// ---- match finding and parsing.
struct Settings {
  int chain;  // hash-chain candidates looked at per position
  int nice;   // a match this long is taken at once
  int lazy;   // 1: look one position ahead before taking a match
};

Settings settings_for(int level) {
  static const Settings table[9] = {
      {4, 16, 0},   {8, 24, 0},   {12, 32, 1},  {24, 48, 1},   {32, 64, 1},
      {64, 96, 1},  {128, 128, 1}, {256, 192, 1}, {1024, 257, 1},
  };
  return table[std::clamp(level, 1, 9) - 1];
}

constexpr int hash_bits = 17;

struct Matcher {
  const uint8_t* data;
  size_t size;
  uint32_t window_mask;
  uint32_t max_offset;
  std::vector<int32_t> head;
  std::vector<int32_t> prev;
  size_t inserted;  // positions below this are in the chains
};

uint32_t hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - hash_bits);
}

void insert_until(Matcher* m, size_t position) {
  for (; m->inserted < position; ++m->inserted) {
    size_t p = m->inserted;
    if (p + 3 > m->size) continue;
    uint32_t h = hash3(m->data + p);
    m->prev[p & m->window_mask] = m->head[h];
    m->head[h] = int32_t(p);
  }
}

int match_length(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bit costs the parser weighs candidates with, taken from the previous
// frame's statistics.
struct CostModel {
  uint8_t literal[256];
  uint8_t main_match[8 * max_slots];  // by slot * 8 + length header
  uint8_t length[length_symbols];
};

void default_costs(CostModel* c) {
  std::memset(c->literal, 8, sizeof c->literal);
  for (int i = 0; i < 8 * max_slots; ++i) c->main_match[i] = uint8_t(7 + (i / 8) / 8);
  std::memset(c->length, 6, sizeof c->length);
}

void costs_from(const Encoder& e, const Stats& s, CostModel* c) {
  uint8_t main[max_main], length[length_symbols];
  huffman_lengths(s.main, e.main_count, 16, main);
  huffman_lengths(s.length, length_symbols, 16, length);
  for (int i = 0; i < 256; ++i) c->literal[i] = main[i] ? main[i] : 13;
  for (int i = 0; i < 8 * e.slots; ++i) c->main_match[i] = main[256 + i] ? main[256 + i] : 14;
  for (int i = 0; i < length_symbols; ++i) c->length[i] = length[i] ? length[i] : 12;
}

struct Candidate {
  int length;
  uint32_t formatted;
  int value;  // bits saved against coding the bytes as literals
};

int literal_bits(const CostModel& c, const uint8_t* p, int length) {
  int bits = 0;
  for (int i = 0; i < length; ++i) bits += c.literal[p[i]];
  return bits;
}

int match_bits(const CostModel& c, int length, uint32_t formatted) {
  int slot = slot_of(formatted);
  int header = std::min(length - min_match, 7);
  int bits = c.main_match[slot * 8 + header] + slot_tables().extra[slot];
  if (header == 7) bits += c.length[length - min_match - 7];
  return bits;
}

// The best match at p (length 0 when none is worth taking).
Candidate best_at(Matcher* m, size_t p, size_t frame_end, const uint32_t* r, const Settings& st,
                  const CostModel& costs) {
  insert_until(m, p);
  Candidate best{0, 0, 0};
  int limit = int(std::min<size_t>(max_match, frame_end - p));
  if (limit < min_match) return best;
  const uint8_t* here = m->data + p;
  auto consider = [&](int length, uint32_t formatted) {
    int value = literal_bits(costs, here, length) - match_bits(costs, length, formatted);
    if (value > best.value || (value == best.value && length > best.length))
      best = {length, formatted, value};
  };
  for (int i = 0; i < 3; ++i) {
    if (r[i] > p) continue;
    int length = match_length(here, here - r[i], limit);
    if (length >= min_match) consider(length, uint32_t(i));
  }
  if (limit < 3 || p + 3 > m->size) return best;
  int longest = 2;
  int32_t candidate = m->head[hash3(here)];
  for (int depth = st.chain; candidate >= 0 && depth > 0; --depth) {
    size_t offset = p - size_t(candidate);
    if (offset > m->max_offset) break;
    const uint8_t* there = m->data + candidate;
    if (there[longest] == here[longest] && there[0] == here[0]) {
      int length = match_length(here, there, limit);
      if (length > longest) {
        longest = length;
        uint32_t formatted = uint32_t(offset) + 2;
        for (int i = 0; i < 3; ++i)
          if (r[i] == offset) formatted = uint32_t(i);
        consider(length, formatted);
        if (length >= st.nice || length == limit) break;
      }
    }
    candidate = m->prev[size_t(candidate) & m->window_mask];
  }
  return best;
}

void update_repeats(uint32_t* r, const Candidate& c, size_t p, const uint8_t*) {
  (void)p;
  if (c.formatted == 0) return;
  if (c.formatted == 1) {
    std::swap(r[0], r[1]);
  } else if (c.formatted == 2) {
    std::swap(r[0], r[2]);
  } else {
    r[2] = r[1];
    r[1] = r[0];
    r[0] = c.formatted - 2;
  }
}

// Parses one frame [start, end) into items, updating the repeated offsets.
void parse_frame(Matcher* m, size_t start, size_t end, uint32_t* r, const Settings& st,
                 const CostModel& costs, std::vector<Item>* items) {
  items->clear();
  size_t p = start;
  Candidate current = best_at(m, p, end, r, st, costs);
  while (p < end) {
    if (current.length == 0) {
      items->push_back({m->data[p], 0});
      ++p;
      if (p < end) current = best_at(m, p, end, r, st, costs);
      continue;
    }
    if (st.lazy && current.length < st.nice && p + 1 < end) {
      Candidate next = best_at(m, p + 1, end, r, st, costs);
      if (next.value > current.value) {
        items->push_back({m->data[p], 0});
        ++p;
        current = next;
        continue;
      }
    }
    items->push_back({current.formatted, uint16_t(current.length)});
    if (current.formatted >= 3) {
      // A real offset that equals a repeated one was already turned into its index.
    }
    uint32_t formatted = current.formatted;
    Candidate taken = current;
    taken.formatted = formatted;
    update_repeats(r, taken, p, m->data);
    p += size_t(current.length);
    if (p < end) current = best_at(m, p, end, r, st, costs);
  }
}

}  // namespace

void lzx_e8_encode_frame(uint8_t* frame, uint32_t length, uint32_t position,
                         uint32_t translation_size) {
  if (translation_size == 0 || length <= e8_tail) return;
  int64_t size = translation_size;
  for (uint32_t i = 0; i < length - e8_tail;) {
    if (frame[i] != 0xE8) {
      ++i;
      continue;
    }
    int64_t cur = int64_t(position) + i;
    int32_t v = int32_t(uint32_t(frame[i + 1]) | uint32_t(frame[i + 2]) << 8 |
                        uint32_t(frame[i + 3]) << 16 | uint32_t(frame[i + 4]) << 24);
    if (v >= -cur && v < size) {
      int64_t out = v < size - cur ? v + cur : v - size;
      uint32_t u = uint32_t(out);
      frame[i + 1] = uint8_t(u);
      frame[i + 2] = uint8_t(u >> 8);
      frame[i + 3] = uint8_t(u >> 16);
      frame[i + 4] = uint8_t(u >> 24);
    }
    i += 5;
  }
}

int lzx_compress(const uint8_t* data, size_t size, const LzxParams& params,
                 std::vector<std::vector<uint8_t>>* frames) {
  frames->clear();
  if (params.window_bits < 15 || params.window_bits > 21) return 0;
  if (size == 0) return 1;

  // The stream is compressed from its E8-translated form.
  std::vector<uint8_t> buffer(data, data + size);
  size_t frame_count = (size + frame_size - 1) / frame_size;
  if (params.e8_translation_size) {
    for (size_t f = 0; f < frame_count && f < e8_frame_limit; ++f) {
      uint32_t length = uint32_t(std::min<size_t>(frame_size, size - f * frame_size));
      lzx_e8_encode_frame(buffer.data() + f * frame_size, length, uint32_t(f * frame_size),
                          params.e8_translation_size);
    }
  }

  Encoder e;
  e.slots = slot_count(params.window_bits);
  e.main_count = 256 + 8 * e.slots;
  e.e8_size = params.e8_translation_size;
  e.header_pending = 1;
  std::memset(e.prev_main, 0, sizeof e.prev_main);
  std::memset(e.prev_length, 0, sizeof e.prev_length);
  e.frames = frames;

  uint32_t window = 1u << params.window_bits;
  Matcher m;
  m.data = buffer.data();
  m.size = size;
  m.window_mask = window - 1;
  m.max_offset = window - 3;
  m.head.assign(size_t(1) << hash_bits, -1);
  m.prev.assign(std::min<size_t>(window, size_t(1) << 21), -1);
  m.inserted = 0;

  Settings st = settings_for(params.level);
  CostModel costs;
  default_costs(&costs);
  uint32_t r[3] = {1, 1, 1};

  // The block being gathered: whole frames and their statistics.
  std::vector<std::vector<Item>> block_items;
  std::vector<uint32_t> block_lengths;
  Stats block_stats{};
  Plan block_plan;  // cost of the gathered block on its own
  std::vector<Item> items;

  auto flush = [&]() {
    if (block_items.empty()) return;
    emit_block(&e, block_items, block_lengths, block_stats);
    block_items.clear();
    block_lengths.clear();
    block_stats = Stats{};
  };

  for (size_t f = 0; f < frame_count; ++f) {
    size_t start = f * frame_size;
    size_t end = std::min(size, start + frame_size);
    uint32_t length = uint32_t(end - start);
    parse_frame(&m, start, end, r, st, costs, &items);
    Stats frame_stats{};
    for (const Item& item : items) add_item(&frame_stats, item);
    costs_from(e, frame_stats, &costs);

    // Alone, against the trees the block so far would leave behind.
    Plan alone;
    const uint8_t* prev_main = block_items.empty() ? e.prev_main : block_plan.main;
    const uint8_t* prev_length = block_items.empty() ? e.prev_length : block_plan.length;
    plan_block(e, frame_stats, prev_main, prev_length, &alone);
    uint64_t raw_bits = uint64_t(length) * 8 + 27 + 16 + 96 + 8;
    if (alone.bits >= raw_bits) {
      flush();
      emit_uncompressed(&e, buffer.data() + start, length, r);
      continue;
    }
    if (!block_items.empty()) {
      Stats merged = block_stats;
      add_stats(&merged, frame_stats);
      Plan together;
      plan_block(e, merged, e.prev_main, e.prev_length, &together);
      if (together.bits > block_plan.bits + alone.bits ||
          block_items.size() >= size_t(max_frames_per_block)) {
        flush();
      }
    }
    block_items.push_back(items);
    block_lengths.push_back(length);
    add_stats(&block_stats, frame_stats);
    plan_block(e, block_stats, e.prev_main, e.prev_length, &block_plan);
  }
  flush();
  return 1;
}
