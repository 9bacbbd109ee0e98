#include "builder/cabwriter/lzx_encoder.h"

#include <algorithm>
#include <cstring>

#include "builder/cabwriter/huffman_lengths.h"
#include "builder/cabwriter/lzx_format.h"
#include "builder/cabwriter/lzx_lazy_parse.h"
#include "builder/cabwriter/lzx_optimal_parse.h"
#include "builder/cabwriter/memory_source.h"
#include "builder/cabwriter/ordered_work.h"

namespace {

using namespace lzx;

// E8 translation covers only this many frames from the start of a folder.
constexpr uint32_t e8_frame_limit = 32768;
// An E8 byte is translated only when it lies before the frame's last 10
// bytes, so its operand never reaches into the last 6.
constexpr uint32_t e8_tail = 10;
constexpr int max_frames_per_block = 64;

enum BlockType { block_verbatim = 1, block_aligned = 2, block_uncompressed = 3 };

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
  const lzx_tables::SlotTables& t = lzx_tables::slots;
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
  const lzx_tables::SlotTables& t = lzx_tables::slots;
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

namespace {

// A folder is parsed in segments of this many bytes side by side; each
// segment's parser sees some of the bytes before it as history (lazy_seed,
// or optimal_seed for the cost-based parser, whose trees cost a search per
// byte entered: more history finds more matches at the segment's start but
// costs that work again on every segment), starts from the default costs
// and its own repeated offsets, and the matches are rewritten against the
// true repeated offsets when the segments are put together in order. The
// cabinet comes out about 0.4% larger than from one unbroken parse.
constexpr size_t segment_size = 128 * size_t(frame_size);
constexpr size_t optimal_seed = 16 * size_t(frame_size);
constexpr size_t lazy_seed = 32 * size_t(frame_size);

struct SegmentInput {
  std::vector<uint8_t> bytes;  // the history, then the segment
  size_t history = 0;
  uint64_t position = 0;       // stream position of bytes[0]
};

struct SegmentParse {
  std::vector<std::vector<uint8_t>> frames;  // by frame of the segment, packed
  std::vector<uint8_t> bytes;                // the segment as compressed (E8-translated)
};

// A frame's items as they wait for their turn, packed: a literal is its
// byte (0xFF as FF 00), a match FF 01, then its length (2 bytes) and
// formatted offset (4 bytes). Noise parses into literals only, so a waiting
// segment takes about its own size instead of eight times that.
constexpr uint8_t item_escape = 0xFF;

void pack_items(const std::vector<Item>& items, std::vector<uint8_t>* out) {
  out->clear();
  out->reserve(items.size() + items.size() / 8);
  for (const Item& item : items) {
    if (item.length == 0) {
      out->push_back(uint8_t(item.formatted));
      if (item.formatted == item_escape) out->push_back(0);
      continue;
    }
    const uint8_t match[8] = {item_escape, 1, uint8_t(item.length), uint8_t(item.length >> 8),
                              uint8_t(item.formatted), uint8_t(item.formatted >> 8), uint8_t(item.formatted >> 16),
                              uint8_t(item.formatted >> 24)};
    out->insert(out->end(), match, match + sizeof match);
  }
}

void unpack_items(const std::vector<uint8_t>& packed, std::vector<Item>* items) {
  items->clear();
  for (size_t at = 0; at < packed.size();) {
    uint8_t b = packed[at++];
    if (b != item_escape) {
      items->push_back({b, 0});
    } else if (packed[at++] == 0) {
      items->push_back({item_escape, 0});
    } else {
      const uint8_t* m = packed.data() + at;
      items->push_back({uint32_t(m[2]) | uint32_t(m[3]) << 8 | uint32_t(m[4]) << 16 | uint32_t(m[5]) << 24,
                        uint16_t(m[0] | m[1] << 8)});
      at += 6;
    }
  }
}

void parse_segment(const LzxParams& params, const Settings& st, int slots, SegmentInput& in, SegmentParse* out) {
  const size_t size = in.bytes.size();
  if (params.e8_translation_size) {
    for (size_t at = 0; at < size; at += frame_size) {
      uint64_t frame_index = (in.position + at) / frame_size;
      if (frame_index < e8_frame_limit)
        lzx_e8_encode_frame(in.bytes.data() + at, uint32_t(std::min<size_t>(frame_size, size - at)),
                            uint32_t(in.position + at), params.e8_translation_size);
    }
  }
  HashChains chains;
  BinaryTrees trees;
  OptimalScratch scratch;
  if (st.optimal) {
    binary_trees_init(&trees, in.bytes.data(), size, params.window_bits);
    binary_trees_insert(&trees, in.history, st.chain);
  } else {
    hash_chains_init(&chains, in.bytes.data(), size, params.window_bits);
  }
  CostModel costs;
  default_costs(&costs);
  uint32_t r[3] = {1, 1, 1};
  std::vector<Item> items;
  for (size_t start = in.history; start < size; start += frame_size) {
    size_t end = std::min(size, start + frame_size);
    if (st.optimal) {
      optimal_parse_frame(&trees, start, end, r, st, slots, &costs, &scratch, &items);
    } else {
      lazy_parse_frame(&chains, start, end, r, st, costs, &items);
      costs_from_items(items, slots, &costs);
    }
    out->frames.emplace_back();
    pack_items(items, &out->frames.back());
  }
  out->bytes.assign(in.bytes.begin() + long(in.history), in.bytes.end());
  std::vector<uint8_t>().swap(in.bytes);
}

// Rewrites a frame's matches from the segment's own repeated offsets
// (`local`) to the stream's (`r`): a match keeps its distance and becomes a
// repeat match wherever the stream's offsets allow.
void rebase_repeats(std::vector<Item>* items, uint32_t* local, uint32_t* r) {
  for (Item& item : *items) {
    if (item.length == 0) continue;
    uint32_t distance = item.formatted < 3 ? local[item.formatted] : item.formatted - 2;
    update_repeats(local, item.formatted);
    uint32_t formatted = distance + 2;
    for (uint32_t i = 0; i < 3; ++i)
      if (r[i] == distance) {
        formatted = i;
        break;
      }
    update_repeats(r, formatted);
    item.formatted = formatted;
  }
}

// Puts the parsed frames together into blocks and writes them.
struct BlockBuilder {
  Encoder e;
  uint32_t r[3] = {1, 1, 1};
  // The block being gathered: whole frames and their statistics.
  std::vector<std::vector<Item>> block_items;
  std::vector<uint32_t> block_lengths;
  Stats block_stats{};
  Plan block_plan;  // cost of the gathered block on its own

  void flush() {
    if (block_items.empty()) return;
    emit_block(&e, block_items, block_lengths, block_stats);
    block_items.clear();
    block_lengths.clear();
    block_stats = Stats{};
  }

  void add_frame(std::vector<Item>&& items, const uint8_t* bytes, uint32_t length) {
    Stats frame_stats{};
    for (const Item& item : items) add_item(&frame_stats, item);
    // Alone, against the trees the block so far would leave behind.
    Plan alone;
    const uint8_t* prev_main = block_items.empty() ? e.prev_main : block_plan.main;
    const uint8_t* prev_length = block_items.empty() ? e.prev_length : block_plan.length;
    plan_block(e, frame_stats, prev_main, prev_length, &alone);
    uint64_t raw_bits = uint64_t(length) * 8 + 27 + 16 + 96 + 8;
    if (alone.bits >= raw_bits) {
      flush();
      emit_uncompressed(&e, bytes, length, r);
      return;
    }
    if (!block_items.empty()) {
      Stats merged = block_stats;
      add_stats(&merged, frame_stats);
      Plan together;
      plan_block(e, merged, e.prev_main, e.prev_length, &together);
      if (together.bits > block_plan.bits + alone.bits || block_items.size() >= size_t(max_frames_per_block)) flush();
    }
    block_items.push_back(std::move(items));
    block_lengths.push_back(length);
    add_stats(&block_stats, frame_stats);
    plan_block(e, block_stats, e.prev_main, e.prev_length, &block_plan);
  }
};

}  // namespace

int lzx_compress_stream(uint64_t size, const LzxParams& params, const LzxSource& read, const LzxFrameSink& sink,
                        int threads) {
  if (params.window_bits < 15 || params.window_bits > 21) return 0;
  if (size == 0) return 1;
  const Settings st = settings_for(params.level);
  const size_t history = std::min(size_t(1) << params.window_bits, st.optimal ? optimal_seed : lazy_seed);

  std::vector<std::vector<uint8_t>> frames;
  BlockBuilder blocks;
  Encoder& e = blocks.e;
  e.slots = slot_count(params.window_bits);
  e.main_count = 256 + 8 * e.slots;
  e.e8_size = params.e8_translation_size;
  e.header_pending = 1;
  std::memset(e.prev_main, 0, sizeof e.prev_main);
  std::memset(e.prev_length, 0, sizeof e.prev_length);
  e.frames = &frames;

  // Hands the finished frames on; each is the frame after the last one handed.
  uint64_t handed = 0;
  auto hand_on = [&]() {
    for (std::vector<uint8_t>& frame : frames) {
      uint32_t length = uint32_t(std::min<uint64_t>(frame_size, size - handed));
      if (!sink(std::move(frame), length)) return 0;
      handed += length;
    }
    frames.clear();
    return 1;
  };

  std::vector<uint8_t> tail;  // the last `history` bytes read
  const size_t segments = size_t((size + segment_size - 1) / segment_size);
  auto make = [&](size_t i, SegmentInput* in) {
    uint64_t at = uint64_t(i) * segment_size;
    size_t length = size_t(std::min<uint64_t>(segment_size, size - at));
    in->history = tail.size();
    in->position = at - tail.size();
    in->bytes.resize(tail.size() + length);
    std::copy(tail.begin(), tail.end(), in->bytes.begin());
    if (!read(in->bytes.data() + tail.size(), length)) return 0;
    size_t keep = std::min(history, in->bytes.size());
    tail.assign(in->bytes.end() - long(keep), in->bytes.end());
    return 1;
  };
  auto work = [&](size_t, SegmentInput& in, SegmentParse* out) { parse_segment(params, st, e.slots, in, out); };
  auto use = [&](size_t, SegmentParse& parsed) {
    uint32_t local[3] = {1, 1, 1};
    for (size_t f = 0; f < parsed.frames.size(); ++f) {
      size_t at = f * frame_size;
      uint32_t length = uint32_t(std::min<size_t>(frame_size, parsed.bytes.size() - at));
      std::vector<Item> items;
      unpack_items(parsed.frames[f], &items);
      std::vector<uint8_t>().swap(parsed.frames[f]);
      rebase_repeats(&items, local, blocks.r);
      blocks.add_frame(std::move(items), parsed.bytes.data() + at, length);
    }
    return hand_on();
  };
  if (!cabwriter::ordered_work<SegmentInput, SegmentParse>(segments, threads, make, work, use)) return 0;
  blocks.flush();
  return hand_on();
}

int lzx_compress(const uint8_t* data, size_t size, const LzxParams& params,
                 std::vector<std::vector<uint8_t>>* frames) {
  frames->clear();
  return lzx_compress_stream(
      size, params, MemorySource{data},
      [&](std::vector<uint8_t>&& frame, uint32_t) {
        frames->push_back(std::move(frame));
        return 1;
      },
      1);
}
