#include "builder/cabwriter/cab_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "builder/cabwriter/folder_codec.h"
#include "cabinet/cabinet_format.h"
#include "cabinet/cabinet_reader.h"

namespace {

// In a set, a folder is compressed in runs of at most this many times the
// split size of uncompressed data (a run that fits becomes its own folder).
constexpr uint64_t part_budget = 8;
constexpr uint64_t read_chunk = uint64_t(1) << 20;  // one read from the files at a time

// One cabinet folder as its entry will be written: its blocks are in the
// store already.
struct OutFolder {
  uint16_t type_word;
  const std::vector<uint8_t>* reserve;
  uint32_t blocks = 0;
  uint64_t record_bytes = 0;  // its data records, headers included
};

struct OutFile {
  const CabFile* source;
  uint32_t offset;  // in the folder (the whole folder for continued files)
  uint16_t folder;  // index in this cabinet, or one of the continuation values
  size_t part_file; // index in the part it was placed with
};

struct OutCab {
  std::vector<OutFolder> folders;
  std::vector<OutFile> files;
  uint64_t size = 0;       // bytes so far, counting the next-cabinet names of a set
  uint64_t data_size = 0;  // its data records in the store
};

// A run of files of one description folder that becomes one cabinet folder.
struct PartFile {
  size_t source;     // index into the entries
  uint32_t offset;  // in the part
  uint32_t size;
};

struct Context {
  const std::vector<CabFolder>* folders;
  const std::vector<CabFile>* entries;
  const EntryReader* read;
  const CabOptions* options;
  CabinetStore* store;
  uint64_t limit;
  size_t closed = 0;    // cabinets handed to the store
  OutCab current;
  uint64_t placed = 0;  // uncompressed bytes of the parts placed
  uint64_t reported = 0;
  std::string error;
};

std::string cabinet_name(const CabOptions& o, size_t ordinal) {
  if (ordinal < o.names.size()) return o.names[ordinal];
  return o.name_prefix + std::to_string(o.first_index + ordinal + 1) + o.name_suffix;
}

std::string disk_name(const CabOptions& o, size_t ordinal) {
  if (ordinal < o.disk_names.size()) return o.disk_names[ordinal];
  return o.disk_prefix + std::to_string(o.first_index + ordinal + 1);
}

int has_reserve(const CabOptions& o) {
  return o.reserve_fields || o.cabinet_reserve_size || o.folder_reserve_size ||
         o.data_reserve_size;
}

int has_previous(const CabOptions& o, size_t ordinal) {
  return ordinal > 0 || !o.previous_name.empty();
}

std::string previous_name(const CabOptions& o, size_t ordinal, int disk) {
  if (ordinal == 0) return disk ? o.previous_disk : o.previous_name;
  return disk ? disk_name(o, ordinal - 1) : cabinet_name(o, ordinal - 1);
}

// Header bytes before the first folder entry. A set's cabinets count the
// next-cabinet names even where the last one will not carry them.
uint64_t header_size(const CabOptions& o, size_t ordinal, int with_next) {
  uint64_t size = cabinet_header_size;
  if (has_reserve(o)) size += cabinet_header_reserve_size + o.cabinet_reserve_size;
  if (has_previous(o, ordinal))
    size += previous_name(o, ordinal, 0).size() + 1 + previous_name(o, ordinal, 1).size() + 1;
  if (with_next)
    size += cabinet_name(o, ordinal + 1).size() + 1 + disk_name(o, ordinal + 1).size() + 1;
  return size;
}

uint64_t folder_entry_size(const CabOptions& o) { return cabinet_folder_entry_fixed + o.folder_reserve_size; }
uint64_t data_header_size(const CabOptions& o) { return cabinet_data_header_fixed + o.data_reserve_size; }
uint64_t file_entry_size(const CabFile& f) { return cabinet_file_entry_fixed + f.name.size() + 1; }

void open_cabinet(Context* c, OutCab* cab, size_t ordinal) {
  *cab = OutCab();
  cab->size = header_size(*c->options, ordinal, c->options->split_size != 0);
}

std::vector<uint8_t> cabinet_head(const Context& c, const OutCab& cab, size_t ordinal, int with_next);

// Hands a full cabinet (or the last one) to the store.
int close_cabinet(Context* c, const OutCab& cab, int with_next) {
  if (with_next && c->options->split_size == 0)
    return c->error = "the cabinet would pass the format's 4 GB", 0;
  std::vector<uint8_t> head = cabinet_head(*c, cab, c->closed, with_next);
  if (head.empty()) return c->error = "cabinet exceeds the format's limits (size, folders, files or blocks)", 0;
  if (!c->store->close(cabinet_name(*c->options, c->closed), disk_name(*c->options, c->closed), head, cab.data_size))
    return c->error = "cannot write the cabinet", 0;
  ++c->closed;
  return 1;
}

// Outcome of placing a block of a part.
enum PlaceResult { placed, cut, failed };

// One part being placed: the cabinet being filled and where the part
// stands in it. Full cabinets go to the store as the part runs on.
struct Placement {
  Context* c;
  const std::vector<PartFile>* files;
  const CabFile* described;  // the entries
  uint16_t type_word;
  const CabFolder* desc;
  OutCab cab;
  size_t folder = 0;        // the part's folder in `cab`
  size_t part_entries = 0;  // this part's entries in `cab` start here
  size_t next_file = 0;     // the first file not listed yet
  size_t blocks = 0;        // blocks of the part placed
  int continued = 0;        // 1 once the part runs into a following cabinet
};

uint64_t entry_size(const Placement& p, size_t j) { return file_entry_size(p.described[(*p.files)[j].source]); }
uint32_t start_block(const PartFile& f) { return f.offset / cab_block_size; }
uint32_t end_block(const PartFile& f) { return (f.offset + f.size - 1) / cab_block_size; }

// Opens the part's folder in the current cabinet.
void add_part_folder(Placement* p) {
  p->cab.size += folder_entry_size(*p->c->options);
  p->cab.folders.push_back({p->type_word, &p->desc->reserve});
  p->folder = p->cab.folders.size() - 1;
}

// Writes one data record (its checksum over the data and the fields after
// it) at the end of the cabinet's data.
int add_block(Placement* p, const uint8_t* bytes, size_t count, uint16_t uncompressed) {
  const CabOptions& o = *p->c->options;
  std::vector<uint8_t> header(data_header_size(o));
  write_field(header.data(), cab_data_compressed_size, uint32_t(count));
  write_field(header.data(), cab_data_uncompressed_size, uncompressed);
  for (size_t i = 0; i < o.data_reserve_size; ++i)
    header[cabinet_data_header_fixed + i] = i < o.data_reserve.size() ? o.data_reserve[i] : 0;
  if (o.checksums) {
    // Over the data, then over the fields after the checksum.
    const uint32_t after = cab_data_compressed_size.offset;
    uint32_t sum = cabinet::cabinet_checksum(bytes, uint32_t(count), 0);
    write_field(header.data(), cab_data_checksum,
                cabinet::cabinet_checksum(header.data() + after, uint32_t(header.size() - after), sum));
  }
  OutCab& cab = p->cab;
  if (!p->c->store->write(cab.data_size, header.data(), header.size()) ||
      (count > 0 && !p->c->store->write(cab.data_size + header.size(), bytes, count))) {
    p->c->error = "cannot write the cabinet";
    return 0;
  }
  cab.size += header.size() + count;
  cab.data_size += header.size() + count;
  OutFolder& folder = cab.folders[p->folder];
  ++folder.blocks;
  folder.record_bytes += header.size() + count;
  return 1;
}

// Files listed together with block b: the non-empty files starting in it
// and the empty files behind each (leading empty files go with block 0).
// *last is one past them; *entries their entry bytes.
void files_for_block(const Placement& p, size_t b, size_t* last, uint64_t* entries) {
  const std::vector<PartFile>& files = *p.files;
  *last = p.next_file;
  *entries = 0;
  while (*last < files.size() && (files[*last].size == 0 || start_block(files[*last]) == b)) {
    *entries += entry_size(p, (*last)++);
  }
}

void list_files(Placement* p, size_t first, size_t last, uint64_t entries) {
  const std::vector<PartFile>& files = *p->files;
  for (size_t j = first; j < last; ++j)
    p->cab.files.push_back({&p->described[files[j].source], files[j].offset, uint16_t(p->folder), j});
  p->cab.size += entries;
  p->next_file = last;
}

// Which files run on past block b: non-empty ones still needing block b or
// later, and the empty files behind them.
std::vector<char> files_running_on(const Placement& p, size_t b) {
  const std::vector<PartFile>& files = *p.files;
  std::vector<char> runs_on(files.size(), 0);
  char behind = 0;
  for (size_t j = 0; j < files.size(); ++j) {
    if (files[j].size) behind = end_block(files[j]) >= b;
    runs_on[j] = behind;
  }
  return runs_on;
}

// Marks the part's entries in the cabinet that runs out as continued to the
// next one, closes it and opens the next with the part's folder as folder
// 0, the non-empty continued entries first.
int continue_in_next_cabinet(Placement* p, const std::vector<char>& runs_on) {
  const std::vector<PartFile>& files = *p->files;
  std::vector<OutFile> kept(p->cab.files.begin(), p->cab.files.begin() + long(p->part_entries));
  for (size_t i = p->part_entries; i < p->cab.files.size(); ++i) {
    OutFile entry = p->cab.files[i];
    if (runs_on[entry.part_file]) {
      entry.folder = entry.folder == folder_continued_from_previous ? folder_continued_both
                                                                     : folder_continued_to_next;
    }
    kept.push_back(entry);
  }
  p->cab.files = std::move(kept);
  if (!close_cabinet(p->c, p->cab, 1)) return 0;
  open_cabinet(p->c, &p->cab, p->c->closed);
  p->continued = 1;
  add_part_folder(p);
  p->part_entries = 0;
  for (int empty = 0; empty < 2; ++empty)
    for (size_t j = 0; j < files.size(); ++j) {
      if (!runs_on[j] || (files[j].size == 0) != (empty == 1)) continue;
      p->cab.size += entry_size(*p, j);
      p->cab.files.push_back({&p->described[files[j].source], files[j].offset, folder_continued_from_previous, j});
    }
  return 1;
}

// Places block b, which does not fit the current cabinet: its head (if any
// byte fits) ends this cabinet and the rest opens the next one.
PlaceResult place_split_block(Placement* p, size_t b, const CabBlock& block, size_t first, size_t last,
                              uint64_t entries, size_t* keep) {
  const uint64_t limit = p->c->limit;
  const int64_t avail = int64_t(limit) - int64_t(p->cab.size + entries + data_header_size(*p->c->options));
  const int split = avail >= 1;
  // A part may only continue when every one of its files starts in the
  // cabinet where the part starts.
  if (!p->continued) {
    size_t starting_here = split ? last : first;
    if (starting_here < p->files->size()) {
      *keep = starting_here;
      return cut;
    }
  }
  size_t head = 0;
  if (split) {
    list_files(p, first, last, entries);
    head = size_t(std::min<int64_t>(avail, int64_t(block.bytes.size()) - 1));
    if (head == 0) head = 1;
    if (!add_block(p, block.bytes.data(), head, 0)) return failed;
  }
  if (!continue_in_next_cabinet(p, files_running_on(*p, b))) return failed;
  size_t rest = block.bytes.size() - head;
  if (p->cab.size + data_header_size(*p->c->options) + rest > limit) {
    p->c->error = "split size too small for one data block and the continued file entries";
    return failed;
  }
  return add_block(p, block.bytes.data() + head, rest, uint16_t(block.uncompressed)) ? placed : failed;
}

// Places the part's next block, going on into new cabinets when the part
// continues. A part may only continue when every one of its files starts in
// the cabinet where the part starts; otherwise the result is `cut` with
// *keep = the number of leading files that do.
//
// Listing rules, so that a reader walking one cabinet's entries in order
// finds what it needs: a non-empty file is listed where its first block
// begins, and again (continued) in every later cabinet its data reaches. An
// empty file goes with the non-empty file before it in its folder and is
// continued when that one is; empty files before the first file of a part
// are never continued. In a cabinet, the non-empty continued entries come
// first: a reader that moves on while extracting one of them skips exactly
// that many entries there.
PlaceResult place_block(Placement* p, const CabBlock& block, size_t* keep) {
  const size_t b = p->blocks++;
  size_t first = p->next_file, last;
  uint64_t entries;
  files_for_block(*p, b, &last, &entries);
  if (p->cab.size + entries + data_header_size(*p->c->options) + block.bytes.size() <= p->c->limit) {
    list_files(p, first, last, entries);
    return add_block(p, block.bytes.data(), block.bytes.size(), uint16_t(block.uncompressed)) ? placed : failed;
  }
  return place_split_block(p, b, block, first, last, entries, keep);
}

// The bytes of a part read across its files through one buffer.
struct PartInput {
  const Context* c;
  const std::vector<PartFile>* files;
  std::vector<uint8_t> buffer;
  size_t file = 0;      // the file being read
  uint64_t offset = 0;  // in that file
  size_t at = 0, filled = 0;

  int refill() {
    filled = at = 0;
    while (filled < buffer.size() && file < files->size()) {
      const PartFile& f = (*files)[file];
      size_t n = size_t(std::min<uint64_t>(buffer.size() - filled, f.size - offset));
      if (n > 0 && !(*c->read)(f.source, offset, buffer.data() + filled, n)) return 0;
      filled += n;
      offset += n;
      if (offset == f.size) ++file, offset = 0;
    }
    return 1;
  }

  int operator()(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at == filled && (!refill() || filled == 0)) return 0;
      size_t n = std::min(count, filled - at);
      std::memcpy(out, buffer.data() + at, n);
      out += n, at += n, count -= n;
    }
    return 1;
  }
};

// Compresses the part and places its blocks from the current cabinet on.
PlaceResult place_part(Context* c, const std::vector<PartFile>& files, uint64_t total, uint16_t type_word,
                       const CabFolder& desc, size_t* keep) {
  Placement p{c, &files, c->entries->data(), type_word, &desc, c->current};
  add_part_folder(&p);
  p.part_entries = p.cab.files.size();
  PlaceResult result = placed;
  uint64_t part_done = 0;
  auto sink = [&](CabBlock&& block) {
    result = place_block(&p, block, keep);
    part_done += block.uncompressed;
    const uint64_t done = c->placed + part_done;
    if (result == placed && c->options->progress && done > c->reported) c->options->progress(c->reported = done);
    return result == placed ? 1 : 0;
  };
  PartInput input{c, &files, std::vector<uint8_t>(size_t(std::clamp<uint64_t>(total, 1, read_chunk)))};
  std::string codec_error;
  int ok = compress_folder_stream(desc, total, std::ref(input), sink, &codec_error, c->options->threads);
  if (result != placed) return result;
  if (!ok) return c->error = codec_error, failed;
  if (p.blocks == 0) {
    uint64_t entries = 0;
    for (size_t j = 0; j < files.size(); ++j) entries += entry_size(p, j);
    list_files(&p, 0, files.size(), entries);
  }
  c->current = std::move(p.cab);
  c->placed += total;
  return placed;
}

// Splits each description folder into parts and places them.
int place_folder(Context* c, size_t folder_index) {
  const std::vector<CabFile>& entries = *c->entries;
  const CabFolder& desc = (*c->folders)[folder_index];
  std::vector<size_t> members;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].folder == folder_index) members.push_back(i);
  uint16_t type_word = desc.type_word ? desc.type_word : cab_type_word(desc);

  size_t begin = 0;
  do {
    size_t end = members.size();
    if (c->options->split_size) {
      // In a set, compress a bounded run at a time: whatever does not start
      // in this cabinet is compressed again as a new folder anyway.
      uint64_t run = 0;
      end = begin;
      while (end < members.size() && (end == begin || run < part_budget * c->options->split_size))
        run += entries[members[end++]].size();
    }
    for (;;) {
      std::vector<PartFile> files;
      uint64_t total = 0;
      for (size_t i = begin; i < end; ++i) {
        files.push_back({members[i], uint32_t(total), uint32_t(entries[members[i]].size())});
        total += entries[members[i]].size();
      }
      size_t keep = 0;
      PlaceResult r = place_part(c, files, total, type_word, desc, &keep);
      if (r == failed) return 0;
      if (r == placed) {
        begin = end;
        break;
      }
      if (keep > 0) {
        end = begin + keep;
        continue;
      }
      // No file of the part starts in this cabinet: start the next one.
      if (c->current.folders.empty() && c->current.files.empty()) {
        c->error = "split size too small for the first data block of a folder";
        return 0;
      }
      if (!close_cabinet(c, c->current, 1)) return 0;
      open_cabinet(c, &c->current, c->closed);
    }
  } while (begin < members.size());
  return 1;
}

// Appends a record's fixed part, zeroed; its first byte, valid until out grows again.
uint8_t* put_record(std::vector<uint8_t>* out, uint32_t size) {
  const size_t at = out->size();
  out->resize(at + size);
  return out->data() + at;
}

void put_text(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

void put_area(std::vector<uint8_t>* out, const std::vector<uint8_t>& contents, size_t size) {
  for (size_t i = 0; i < size; ++i) out->push_back(i < contents.size() ? contents[i] : 0);
}

// The cabinet's head: header, folder entries and file entries; empty when
// the cabinet passes the format's limits.
std::vector<uint8_t> cabinet_head(const Context& c, const OutCab& cab, size_t ordinal, int with_next) {
  const CabOptions& o = *c.options;
  if (cab.folders.size() > cabinet_max_folders || cab.files.size() > cabinet_max_files) return {};
  std::vector<uint8_t> h;
  put_record(&h, cabinet_header_size);  // cbCabinet and coffFiles are written last
  write_field(h.data(), cab_header_signature, cabinet_signature);
  write_field(h.data(), cab_header_version, cabinet_version);
  write_field(h.data(), cab_header_folder_count, uint32_t(cab.folders.size()));
  write_field(h.data(), cab_header_file_count, uint32_t(cab.files.size()));
  uint32_t flags = (has_previous(o, ordinal) ? header_flag_previous : 0) | (with_next ? header_flag_next : 0) |
                   (has_reserve(o) ? header_flag_reserve : 0);
  write_field(h.data(), cab_header_flags, flags);
  write_field(h.data(), cab_header_set_id, o.set_id);
  write_field(h.data(), cab_header_cabinet_index, uint32_t(o.first_index + ordinal));
  if (has_reserve(o)) {
    uint8_t* sizes = put_record(&h, cabinet_header_reserve_size);
    write_field(sizes, cab_header_reserve_cabinet_reserve_size, o.cabinet_reserve_size);
    write_field(sizes, cab_header_reserve_folder_reserve_size, o.folder_reserve_size);
    write_field(sizes, cab_header_reserve_data_reserve_size, o.data_reserve_size);
    put_area(&h, o.cabinet_reserve, o.cabinet_reserve_size);
  }
  if (has_previous(o, ordinal)) {
    put_text(&h, previous_name(o, ordinal, 0));
    put_text(&h, previous_name(o, ordinal, 1));
  }
  if (with_next) {
    put_text(&h, cabinet_name(o, ordinal + 1));
    put_text(&h, disk_name(o, ordinal + 1));
  }
  uint64_t files_at = h.size() + cab.folders.size() * folder_entry_size(o);
  uint64_t data_at = files_at;
  for (const OutFile& f : cab.files) data_at += file_entry_size(*f.source);
  for (const OutFolder& folder : cab.folders) {
    if (folder.blocks > cabinet_max_blocks) return {};
    uint8_t* entry = put_record(&h, cabinet_folder_entry_fixed);
    write_field(entry, cab_folder_data_offset, uint32_t(data_at));
    write_field(entry, cab_folder_block_count, folder.blocks);
    write_field(entry, cab_folder_type_word, folder.type_word);
    put_area(&h, *folder.reserve, o.folder_reserve_size);
    data_at += folder.record_bytes;
  }
  if (data_at > std::numeric_limits<uint32_t>::max()) return {};
  for (const OutFile& f : cab.files) {
    uint8_t* entry = put_record(&h, cabinet_file_entry_fixed);
    write_field(entry, cab_file_size, uint32_t(f.source->size()));
    write_field(entry, cab_file_folder_offset, f.offset);
    write_field(entry, cab_file_folder, f.folder);
    write_field(entry, cab_file_date, f.source->date);
    write_field(entry, cab_file_time, f.source->time);
    write_field(entry, cab_file_attributes, f.source->attributes);
    put_text(&h, f.source->name);
  }
  write_field(h.data(), cab_header_cabinet_size, uint32_t(data_at));
  write_field(h.data(), cab_header_files_offset, uint32_t(files_at));
  return h;
}

int check_description(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
                      const CabOptions& o, std::string* error) {
  for (const CabFolder& f : folders) {
    if (f.method != cab_method_stored && f.method != cab_method_mszip && f.method != cab_method_quantum &&
        f.method != cab_method_lzx) {
      *error = "folder method must be stored, MSZIP, Quantum or LZX";
      return 0;
    }
    if (f.method == cab_method_lzx && (f.lzx_window_bits < 15 || f.lzx_window_bits > 21)) {
      *error = "LZX window bits must be 15-21";
      return 0;
    }
    if (f.method == cab_method_quantum && (f.quantum_window_bits < 10 || f.quantum_window_bits > 21)) {
      *error = "Quantum window bits must be 10-21";
      return 0;
    }
  }
  std::vector<uint64_t> folder_total(folders.size(), 0);
  for (const CabFile& f : entries) {
    if (f.folder >= folders.size()) {
      *error = "file '" + f.name + "' names a folder that does not exist";
      return 0;
    }
    if (f.name.empty() || f.name.size() > cabinet_max_text || f.name.find('\0') != std::string::npos) {
      *error = "file name must be 1-255 bytes without NUL";
      return 0;
    }
    if (f.size() > cabinet_max_folder_size) {
      *error = "file '" + f.name + "' is too large for a cabinet";
      return 0;
    }
    if ((folder_total[f.folder] += f.size()) > cabinet_max_folder_size) {
      *error = "folder holds more than a cabinet folder can address";
      return 0;
    }
  }
  for (const std::string* text : {&o.previous_name, &o.previous_disk, &o.name_prefix,
                                  &o.name_suffix, &o.disk_prefix})
    if (text->size() > cabinet_max_text - 12 || text->find('\0') != std::string::npos) {
      *error = "cabinet and disk names must be at most 255 bytes without NUL";
      return 0;
    }
  for (const auto* list : {&o.names, &o.disk_names})
    for (const std::string& text : *list)
      if (text.size() > cabinet_max_text || text.find('\0') != std::string::npos) {
        *error = "cabinet and disk names must be at most 255 bytes without NUL";
        return 0;
      }
  return 1;
}

// The cabinets kept in memory, as cab_build returns them.
class MemoryStore : public CabinetStore {
 public:
  explicit MemoryStore(CabSet* set) : set_(set) {}
  int write(uint64_t at, const uint8_t* bytes, size_t count) override {
    if (data_.size() < at + count) data_.resize(size_t(at + count));
    std::memcpy(data_.data() + at, bytes, count);
    return 1;
  }
  int close(const std::string& name, const std::string& disk, const std::vector<uint8_t>& head,
            uint64_t data_size) override {
    CabImage image{name, disk, head};
    image.bytes.insert(image.bytes.end(), data_.begin(), data_.begin() + long(data_size));
    set_->cabinets.push_back(std::move(image));
    data_.clear();
    return 1;
  }

 private:
  CabSet* set_;
  std::vector<uint8_t> data_;
};

}  // namespace

uint16_t cab_dos_date(int year, int month, int day) {
  return uint16_t(((year - 1980) & 0x7F) << 9 | (month & 0xF) << 5 | (day & 0x1F));
}

uint16_t cab_dos_time(int hour, int minute, int second) {
  return uint16_t((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

uint16_t cab_type_word(const CabFolder& folder) {
  if (folder.method == cab_method_lzx) return uint16_t(cab_method_lzx | folder.lzx_window_bits << 8);
  if (folder.method == cab_method_quantum)
    return uint16_t(cab_method_quantum | folder.quantum_window_bits << 8);
  return uint16_t(folder.method);
}

int cab_write(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
              const EntryReader& read, const CabOptions& options, CabinetStore* store, std::string* error) {
  if (!check_description(folders, entries, options, error)) return 0;
  Context c;
  c.folders = &folders;
  c.entries = &entries;
  c.read = &read;
  c.options = &options;
  c.store = store;
  c.limit = options.split_size ? options.split_size : std::numeric_limits<uint32_t>::max();
  open_cabinet(&c, &c.current, 0);
  if (options.split_size == 0) {
    // One cabinet lists every folder and file: its head is known before the data.
    uint64_t head = c.current.size + folders.size() * folder_entry_size(options);
    for (const CabFile& e : entries) head += file_entry_size(e);
    store->expect_head(head);
  }
  for (size_t i = 0; i < folders.size(); ++i)
    if (!place_folder(&c, i)) return *error = c.error, 0;
  if (!close_cabinet(&c, c.current, 0)) return *error = c.error, 0;
  return 1;
}

int cab_build(const CabDescription& description, const CabOptions& options, CabSet* out) {
  out->cabinets.clear();
  out->error.clear();
  auto read = [&](size_t index, uint64_t offset, uint8_t* buffer, size_t count) {
    std::memcpy(buffer, description.files[index].data.data() + offset, count);
    return 1;
  };
  MemoryStore store(out);
  if (!cab_write(description.folders, description.files, read, options, &store, &out->error)) {
    out->cabinets.clear();
    return 0;
  }
  return 1;
}

int cab_write_files(const CabSet& set, const std::string& folder) {
  for (const CabImage& cab : set.cabinets) {
    std::string path = folder + "/" + cab.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    size_t written = std::fwrite(cab.bytes.data(), 1, cab.bytes.size(), f);
    int closed = std::fclose(f);
    if (written != cab.bytes.size() || closed != 0) return 0;
  }
  return 1;
}
