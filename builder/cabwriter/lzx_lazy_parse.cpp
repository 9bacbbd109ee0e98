/*
 * Splits a frame into literals and matches, taking at each position the match that saves the most
 * bits under the given costs. The chains outlive a frame, so matches can reach back into earlier
 * ones. Call hash_chains_init first, then parse frames in ascending order, because positions enter
 * the chains once; r carries the repeated offsets onward.
 */
#include "builder/cabwriter/lzx_lazy_parse.h"

#include <algorithm>

namespace lzx {

namespace {

constexpr int hash_bits = 17;

uint32_t hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - hash_bits);
}

// Catches up on positions that a match jumped over. It stops short of position itself, so a search
// cannot find its own start.
void insert_until(HashChains* m, size_t position) {
  for (; m->inserted < position; ++m->inserted) {
    size_t p = m->inserted;
    if (p + 3 > m->size) continue;
    uint32_t h = hash3(m->data + p);
    // prev is a ring of one window: a slot is reused a window later, and the max_offset test in
    // best_at ends a walk before it reads a reused slot.
    m->prev[p & m->window_mask] = m->head[h];
    m->head[h] = int32_t(p);
  }
}

int match_length(const uint8_t* a, const uint8_t* b, int limit) {
  return int(common_prefix(a, b, uint32_t(limit)));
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

// The best match at p (length 0 when none is worth taking).
Candidate best_at(HashChains* m, size_t p, size_t frame_end, const uint32_t* r, const Settings& st,
                  const CostModel& costs) {
  insert_until(m, p);
  Candidate best{0, 0, 0};
  int limit = int(std::min<size_t>(max_match, frame_end - p));
  if (limit < min_match) return best;
  const uint8_t* here = m->data + p;
  auto consider = [&](int length, uint32_t formatted) {
    // With the default costs, three literals cost 24 bits and a length 3 match at repeat index 0
    // costs 7, so value is 17. A match that loses bits is never kept, since best starts at 0.
    int value = literal_bits(costs, here, length) - match_bits(costs, length, formatted);
    if (value > best.value || (value == best.value && length > best.length))
      best = {length, formatted, value};
  };
  for (int i = 0; i < 3; ++i) {
    // A larger offset would read before the start of the data.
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
    // A longer match must agree at index longest, so one byte rejects most losers. longest stays
    // below limit here, which keeps the read inside the frame.
    if (there[longest] == here[longest] && there[0] == here[0]) {
      int length = match_length(here, there, limit);
      if (length > longest) {
        longest = length;
        uint32_t formatted = uint32_t(offset) + 2;
        // An offset that is also a repeated one is priced and coded by its index.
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

}  // namespace

void hash_chains_init(HashChains* m, const uint8_t* data, size_t size, int window_bits) {
  uint32_t window = 1u << window_bits;
  m->data = data;
  m->size = size;
  m->window_mask = window - 1;
  m->max_offset = window - 3;
  m->head.assign(size_t(1) << hash_bits, -1);
  m->prev.assign(window, -1);
  m->inserted = 0;
}

void lazy_parse_frame(HashChains* m, size_t start, size_t end, uint32_t* r, const Settings& st,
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
      // Only a strictly better match one byte on turns this byte into a literal. r is unchanged by
      // a literal, so next stays valid and needs no second search.
      if (next.value > current.value) {
        items->push_back({m->data[p], 0});
        ++p;
        current = next;
        continue;
      }
    }
    items->push_back({current.formatted, uint16_t(current.length)});
    // Must come before the next best_at, which tries the offsets in r.
    update_repeats(r, current.formatted);
    p += size_t(current.length);
    if (p < end) current = best_at(m, p, end, r, st, costs);
  }
}

}  // namespace lzx
