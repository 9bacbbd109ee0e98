#include "base/install_record.h"

#include <cstdlib>
#include <cstring>

#include "base/name_hash.h"
#include "base/text_case.h"
#include "cabinet/byte_order.h"

namespace {

const uint8_t record_magic[4] = {'P', 'D', 'R', 'C'};

// Texts per kind, and how many of them name the entry's target (the rest
// are facts about it).
struct KindShape {
  uint8_t texts;
  uint8_t keys;
};
const KindShape kind_shapes[entry_kind_end] = {
    {0, 0},  // unused
    {1, 0},  // text: the slot (number) is its key
    {1, 1},  // folder
    {2, 1},  // file
    {1, 1},  // shared count
    {1, 1},  // font
    {1, 1},  // COM server
    {1, 1},  // service
    {3, 1},  // assembly
    {1, 1},  // registry key (and its root)
    {3, 2},  // registry value (and its root)
    {1, 1},  // shortcut
    {1, 1},  // internet shortcut
    {4, 3},  // INI entry
    {1, 1},  // Path entry
    {1, 1},  // running program
    {1, 1},  // pin (and its verb)
};

bool keyed_by_number(uint8_t kind) {
  return kind == entry_text || kind == entry_registry_key || kind == entry_registry_value || kind == entry_pin;
}

int append_le32(ByteBuffer* out, uint32_t value) {
  uint8_t bytes[4];
  write_le32(bytes, value);
  return byte_buffer_append(out, bytes, sizeof bytes);
}

uint32_t hash_entry(const RecordEntry& e) {
  uint32_t h = name_hash_start;
  auto mix = [&h](uint8_t value) { h = name_hash_step(h, value); };
  mix(e.kind);
  mix(e.view);
  if (keyed_by_number(e.kind)) {
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(e.number >> (8 * i)));
  }
  for (int t = 0; t < kind_shapes[e.kind].keys; ++t) {
    for (uint32_t i = 0; i < e.length[t]; ++i) mix(static_cast<uint8_t>(fold_ascii_case(e.text[t][i])));
    mix(0);
  }
  return h;
}

// The entries of one list, with an open-addressing table of their hashes
// for the union's look-ups.
struct EntryTable {
  RecordEntry* entries;
  uint32_t count;
  uint32_t* slots;  // index + 1, 0 empty
  uint32_t mask;
};

void table_release(EntryTable* t) {
  std::free(t->entries);
  std::free(t->slots);
  *t = {};
}

int table_reserve(EntryTable* t, uint32_t capacity) {
  uint32_t slots = 16;
  while (slots < capacity * 2u && slots < (1u << 30)) slots <<= 1;
  t->entries = static_cast<RecordEntry*>(std::calloc(capacity + 1, sizeof(RecordEntry)));
  t->slots = static_cast<uint32_t*>(std::calloc(slots, sizeof(uint32_t)));
  t->mask = slots - 1;
  return t->entries != nullptr && t->slots != nullptr;
}

// The index of an entry naming the same target, or -1; with `add`, the
// entry is added when there is none.
long table_find(EntryTable* t, const RecordEntry& e, bool add) {
  uint32_t at = hash_entry(e) & t->mask;
  while (t->slots[at] != 0) {
    const uint32_t index = t->slots[at] - 1;
    if (record_same_target(t->entries[index], e)) return index;
    at = (at + 1) & t->mask;
  }
  if (add) {
    t->entries[t->count] = e;
    t->slots[at] = ++t->count;
  }
  return -1;
}

}  // namespace

int record_text_count(uint8_t kind) { return kind > 0 && kind < entry_kind_end ? kind_shapes[kind].texts : 0; }

int record_encode_entry(ByteBuffer* entries, const RecordEntry& entry) {
  uint8_t head[record_entry_head_size];
  head[0] = entry.kind;
  head[1] = entry.view;
  write_le16(head + 2, entry.flags);
  write_le32(head + 4, entry.number);
  write_le32(head + 8, entry.aux);
  int ok = byte_buffer_append(entries, head, sizeof head);
  for (int t = 0; t < record_text_count(entry.kind); ++t) {
    const uint32_t length = entry.text[t] != nullptr ? entry.length[t] : 0;
    ok = append_le32(entries, length) && ok;
    if (length > 0) ok = byte_buffer_append(entries, entry.text[t], length) && ok;
  }
  return ok && !entries->failed;
}

int record_next(RecordCursor* cursor, RecordEntry* entry) {
  const uint8_t* at = cursor->at;
  if (static_cast<size_t>(cursor->end - at) < record_entry_head_size) return 0;
  *entry = {};
  entry->kind = at[0];
  entry->view = at[1];
  entry->flags = read_le16(at + 2);
  entry->number = read_le32(at + 4);
  entry->aux = read_le32(at + 8);
  const int texts = record_text_count(entry->kind);
  if (texts == 0 || entry->view > 1) return 0;
  at += record_entry_head_size;
  for (int t = 0; t < texts; ++t) {
    if (cursor->end - at < 4) return 0;
    const uint32_t length = read_le32(at);
    at += 4;
    if (length > record_max_text_length || static_cast<size_t>(cursor->end - at) < length) return 0;
    entry->text[t] = reinterpret_cast<const char*>(at);
    entry->length[t] = length;
    // A NUL inside a text would cut it short where the system reads it.
    if (std::memchr(at, 0, length) != nullptr) return 0;
    at += length;
  }
  cursor->at = at;
  return 1;
}

RecordStatus record_check(const uint8_t* data, size_t size, RecordView* out) {
  *out = {};
  if (data == nullptr || size < 4) return record_truncated;
  if (std::memcmp(data, record_magic, 4) != 0) return record_not_a_record;
  if (size < record_header_size + 4) return record_truncated;
  if (read_le32(data + 4) != record_format_version) return record_unknown_version;
  const uint32_t count = read_le32(data + 8);
  RecordCursor cursor = {data + record_header_size, data + size - 4};
  RecordEntry entry;
  for (uint32_t i = 0; i < count; ++i) {
    if (!record_next(&cursor, &entry)) {
      // Entries that run into the checksum (or past it) are a cut file;
      // anything else is damage.
      return record_crc32(0, data, size - 4) == read_le32(data + size - 4) ? record_damaged : record_truncated;
    }
  }
  if (cursor.at != cursor.end) return record_damaged;
  if (record_crc32(0, data, size - 4) != read_le32(data + size - 4)) return record_damaged;
  out->entries = data + record_header_size;
  out->size = size - 4 - record_header_size;
  out->count = count;
  return record_ok;
}

int record_build(ByteBuffer* out, const uint8_t* entries, size_t size, uint32_t count) {
  const size_t start = out->size;
  int ok = byte_buffer_append(out, record_magic, 4) && append_le32(out, record_format_version) &&
           append_le32(out, count) && (size == 0 || byte_buffer_append(out, entries, size));
  if (!ok || out->failed) return 0;
  const uint32_t crc = record_crc32(0, reinterpret_cast<const uint8_t*>(out->data) + start, out->size - start);
  return append_le32(out, crc) && !out->failed;
}

bool record_same_target(const RecordEntry& a, const RecordEntry& b) {
  if (a.kind != b.kind || a.view != b.view) return false;
  if (keyed_by_number(a.kind) && a.number != b.number) return false;
  for (int t = 0; t < kind_shapes[a.kind < entry_kind_end ? a.kind : 0].keys; ++t) {
    if (!same_span_ignoring_case(a.text[t], a.length[t], b.text[t], b.length[t])) return false;
  }
  return true;
}

int record_union(const RecordView* earlier, const uint8_t* entries, size_t size, uint32_t count, ByteBuffer* out) {
  const uint32_t earlier_count = earlier != nullptr ? earlier->count : 0;
  if (count > (1u << 26) || earlier_count > (1u << 26)) return 0;
  EntryTable table = {};
  if (!table_reserve(&table, earlier_count + count)) {
    table_release(&table);
    return 0;
  }
  RecordEntry entry;
  if (earlier != nullptr) {
    RecordCursor cursor = {earlier->entries, earlier->entries + earlier->size};
    while (record_next(&cursor, &entry)) table_find(&table, entry, true);
  }
  RecordCursor cursor = {entries, entries + size};
  while (record_next(&cursor, &entry)) {
    const long found = table_find(&table, entry, true);
    if (found < 0) continue;
    RecordEntry& kept = table.entries[found];
    if (entry.kind == entry_text) kept = entry;
    if (entry.kind == entry_shared_count) kept.number += entry.number;
  }
  ByteBuffer encoded = {};
  int ok = 1;
  for (uint32_t i = 0; i < table.count && ok; ++i) ok = record_encode_entry(&encoded, table.entries[i]);
  ok = ok && record_build(out, reinterpret_cast<const uint8_t*>(encoded.data), encoded.size, table.count);
  byte_buffer_release(&encoded);
  table_release(&table);
  return ok;
}

uint32_t record_crc32(uint32_t crc, const uint8_t* data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

const char* record_status_text(RecordStatus status) {
  switch (status) {
    case record_ok: return "ok";
    case record_truncated: return "truncated";
    case record_not_a_record: return "not an install record";
    case record_unknown_version: return "unknown version";
    case record_damaged: return "damaged";
  }
  return "damaged";
}
