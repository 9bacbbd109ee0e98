#include "builder/cabwriter/cab_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "builder/cabwriter/folder_codec.h"
#include "cabinet/byte_order.h"
#include "cabinet/cabinet_reader.h"

namespace {

constexpr uint16_t folder_continued_from_previous = 0xFFFD;
constexpr uint16_t folder_continued_to_next = 0xFFFE;
constexpr uint16_t folder_continued_both = 0xFFFF;
constexpr size_t max_name = 255;
// In a set, a folder is compressed in runs of at most this many times the
// split size of uncompressed data (a run that fits becomes its own folder).
constexpr uint64_t part_budget = 8;

// One CFDATA record (or one part of a split block) as it will be written.
struct OutBlock {
  std::vector<uint8_t> bytes;
  uint16_t uncompressed;  // 0 for the first part of a split block
};

struct OutFolder {
  uint16_t type_word;
  const std::vector<uint8_t>* reserve;
  std::vector<OutBlock> blocks;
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
  uint64_t size = 0;  // bytes so far, counting the next-cabinet names of a set
};

// A run of files of one description folder that becomes one cabinet folder.
struct PartFile {
  size_t source;     // index into description.files
  uint32_t offset;  // in the part
  uint32_t size;
};

struct Context {
  const CabDescription* description;
  const CabOptions* options;
  uint64_t limit;
  std::vector<OutCab> done;
  OutCab current;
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
  uint64_t size = 36;
  if (has_reserve(o)) size += 4 + o.cabinet_reserve_size;
  if (has_previous(o, ordinal))
    size += previous_name(o, ordinal, 0).size() + 1 + previous_name(o, ordinal, 1).size() + 1;
  if (with_next)
    size += cabinet_name(o, ordinal + 1).size() + 1 + disk_name(o, ordinal + 1).size() + 1;
  return size;
}

uint64_t folder_entry_size(const CabOptions& o) { return 8 + o.folder_reserve_size; }
uint64_t data_header_size(const CabOptions& o) { return 8 + o.data_reserve_size; }
uint64_t file_entry_size(const CabFile& f) { return 16 + f.name.size() + 1; }

void open_cabinet(Context* c, OutCab* cab, size_t ordinal) {
  *cab = OutCab();
  cab->size = header_size(*c->options, ordinal, c->options->split_size != 0);
}

// Outcome of placing a part.
enum PlaceResult { placed, cut, failed };

// One part being placed: the cabinet being filled, the ones it has filled,
// and where the part stands in them.
struct Placement {
  Context* c;
  const std::vector<PartFile>* files;
  const CabFile* described;  // description.files
  uint16_t type_word;
  const CabFolder* desc;
  OutCab cab;
  std::vector<OutCab> finished;
  size_t folder = 0;        // the part's folder in `cab`
  size_t part_entries = 0;  // this part's entries in `cab` start here
  size_t next_file = 0;     // the first file not listed yet
  int continued = 0;        // 1 once the part runs into a following cabinet
};

uint64_t entry_size(const Placement& p, size_t j) { return file_entry_size(p.described[(*p.files)[j].source]); }
uint32_t start_block(const PartFile& f) { return f.offset / cab_block_size; }
uint32_t end_block(const PartFile& f) { return (f.offset + f.size - 1) / cab_block_size; }

// Opens the part's folder in the current cabinet.
void add_part_folder(Placement* p) {
  p->cab.size += folder_entry_size(*p->c->options);
  p->cab.folders.push_back({p->type_word, &p->desc->reserve, {}});
  p->folder = p->cab.folders.size() - 1;
}

void add_block(Placement* p, std::vector<uint8_t> bytes, uint16_t uncompressed) {
  p->cab.size += data_header_size(*p->c->options) + bytes.size();
  p->cab.folders[p->folder].blocks.push_back({std::move(bytes), uncompressed});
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
void continue_in_next_cabinet(Placement* p, const std::vector<char>& runs_on) {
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
  p->finished.push_back(std::move(p->cab));
  open_cabinet(p->c, &p->cab, p->c->done.size() + p->finished.size());
  p->continued = 1;
  add_part_folder(p);
  p->part_entries = 0;
  for (int empty = 0; empty < 2; ++empty)
    for (size_t j = 0; j < files.size(); ++j) {
      if (!runs_on[j] || (files[j].size == 0) != (empty == 1)) continue;
      p->cab.size += entry_size(*p, j);
      p->cab.files.push_back({&p->described[files[j].source], files[j].offset, folder_continued_from_previous, j});
    }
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
    add_block(p, std::vector<uint8_t>(block.bytes.begin(), block.bytes.begin() + long(head)), 0);
  }
  continue_in_next_cabinet(p, files_running_on(*p, b));
  size_t rest = block.bytes.size() - head;
  if (p->cab.size + data_header_size(*p->c->options) + rest > limit) {
    p->c->error = "split size too small for one data block and the continued file entries";
    return failed;
  }
  add_block(p, std::vector<uint8_t>(block.bytes.begin() + long(head), block.bytes.end()),
            uint16_t(block.uncompressed));
  return placed;
}

// Places one part's blocks, starting in cabinet c->current and going on into
// new cabinets when the part continues. A part may only continue when every
// one of its files starts in the cabinet where the part starts; otherwise the
// result is `cut` with *keep = the number of leading files that do.
//
// Listing rules, so that a reader walking one cabinet's entries in order
// finds what it needs: a non-empty file is listed where its first block
// begins, and again (continued) in every later cabinet its data reaches. An
// empty file goes with the non-empty file before it in its folder and is
// continued when that one is; empty files before the first file of a part
// are never continued. In a cabinet, the non-empty continued entries come
// first: a reader that moves on while extracting one of them skips exactly
// that many entries there.
PlaceResult place_part(Context* c, const std::vector<PartFile>& files,
                       const std::vector<CabBlock>& blocks, uint16_t type_word,
                       const CabFolder& desc, size_t* keep, OutCab* out_current,
                       std::vector<OutCab>* out_done) {
  Placement p{c, &files, c->description->files.data(), type_word, &desc, c->current, {}};
  add_part_folder(&p);
  p.part_entries = p.cab.files.size();

  if (blocks.empty()) {
    uint64_t entries = 0;
    for (size_t j = 0; j < files.size(); ++j) entries += entry_size(p, j);
    list_files(&p, 0, files.size(), entries);
  }
  for (size_t b = 0; b < blocks.size(); ++b) {
    size_t first = p.next_file, last;
    uint64_t entries;
    files_for_block(p, b, &last, &entries);
    const CabBlock& block = blocks[b];
    if (p.cab.size + entries + data_header_size(*c->options) + block.bytes.size() <= c->limit) {
      list_files(&p, first, last, entries);
      add_block(&p, block.bytes, uint16_t(block.uncompressed));
      continue;
    }
    PlaceResult r = place_split_block(&p, b, block, first, last, entries, keep);
    if (r != placed) return r;
  }
  *out_current = std::move(p.cab);
  *out_done = std::move(p.finished);
  return placed;
}

// Splits each description folder into parts and places them.
int place_folder(Context* c, size_t folder_index) {
  const CabDescription& d = *c->description;
  const CabFolder& desc = d.folders[folder_index];
  std::vector<size_t> members;
  for (size_t i = 0; i < d.files.size(); ++i)
    if (d.files[i].folder == folder_index) members.push_back(i);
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
        run += d.files[members[end++]].data.size();
    }
    for (;;) {
      std::vector<PartFile> files;
      std::vector<uint8_t> data;
      for (size_t i = begin; i < end; ++i) {
        const CabFile& f = d.files[members[i]];
        files.push_back({members[i], uint32_t(data.size()), uint32_t(f.data.size())});
        data.insert(data.end(), f.data.begin(), f.data.end());
      }
      std::vector<CabBlock> blocks;
      if (!compress_folder(desc, data.data(), data.size(), &blocks, &c->error)) return 0;
      size_t keep = 0;
      OutCab current;
      std::vector<OutCab> finished;
      PlaceResult r = place_part(c, files, blocks, type_word, desc, &keep, &current, &finished);
      if (r == failed) return 0;
      if (r == placed) {
        for (OutCab& cab : finished) c->done.push_back(std::move(cab));
        c->current = std::move(current);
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
      c->done.push_back(std::move(c->current));
      open_cabinet(c, &c->current, c->done.size());
    }
  } while (begin < members.size());
  return 1;
}

void put16(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 2);
  write_le16(out->data() + out->size() - 2, uint16_t(v));
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 4);
  write_le32(out->data() + out->size() - 4, v);
}

void put_text(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

void put_area(std::vector<uint8_t>* out, const std::vector<uint8_t>& contents, size_t size) {
  for (size_t i = 0; i < size; ++i) out->push_back(i < contents.size() ? contents[i] : 0);
}

int serialize(const Context& c, const OutCab& cab, size_t ordinal, size_t count, CabImage* image) {
  const CabOptions& o = *c.options;
  if (cab.folders.size() > 0xFFFC || cab.files.size() > 0xFFFF) return 0;
  int with_next = ordinal + 1 < count;
  std::vector<uint8_t> h;
  h.insert(h.end(), {'M', 'S', 'C', 'F'});
  put32(&h, 0);
  put32(&h, 0);  // cbCabinet, patched below
  put32(&h, 0);
  put32(&h, 0);  // coffFiles, patched below
  put32(&h, 0);
  h.push_back(3);
  h.push_back(1);
  put16(&h, uint32_t(cab.folders.size()));
  put16(&h, uint32_t(cab.files.size()));
  uint32_t flags = (has_previous(o, ordinal) ? 0x0001 : 0) | (with_next ? 0x0002 : 0) |
                   (has_reserve(o) ? 0x0004 : 0);
  put16(&h, flags);
  put16(&h, o.set_id);
  put16(&h, uint32_t(o.first_index + ordinal));
  if (has_reserve(o)) {
    put16(&h, o.cabinet_reserve_size);
    h.push_back(o.folder_reserve_size);
    h.push_back(o.data_reserve_size);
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
    put32(&h, uint32_t(data_at));
    put16(&h, uint32_t(folder.blocks.size()));
    put16(&h, folder.type_word);
    put_area(&h, *folder.reserve, o.folder_reserve_size);
    for (const OutBlock& b : folder.blocks) data_at += data_header_size(o) + b.bytes.size();
    if (folder.blocks.size() > 0xFFFF) return 0;
  }
  if (data_at > std::numeric_limits<uint32_t>::max()) return 0;
  for (const OutFile& f : cab.files) {
    put32(&h, uint32_t(f.source->data.size()));
    put32(&h, f.offset);
    put16(&h, f.folder);
    put16(&h, f.source->date);
    put16(&h, f.source->time);
    put16(&h, f.source->attributes);
    put_text(&h, f.source->name);
  }
  for (const OutFolder& folder : cab.folders) {
    for (const OutBlock& b : folder.blocks) {
      size_t at = h.size();
      put32(&h, 0);
      put16(&h, uint32_t(b.bytes.size()));
      put16(&h, b.uncompressed);
      put_area(&h, o.data_reserve, o.data_reserve_size);
      if (o.checksums) {
        uint32_t sum = cabinet::cabinet_checksum(b.bytes.data(), uint32_t(b.bytes.size()), 0);
        sum = cabinet::cabinet_checksum(h.data() + at + 4, uint32_t(4 + o.data_reserve_size), sum);
        write_le32(h.data() + at, sum);
      }
      h.insert(h.end(), b.bytes.begin(), b.bytes.end());
    }
  }
  write_le32(h.data() + 8, uint32_t(h.size()));
  write_le32(h.data() + 16, uint32_t(files_at));
  image->name = cabinet_name(o, ordinal);
  image->disk = disk_name(o, ordinal);
  image->bytes = std::move(h);
  return 1;
}

int check_description(const CabDescription& d, const CabOptions& o, std::string* error) {
  for (const CabFolder& f : d.folders) {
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
  for (const CabFile& f : d.files) {
    if (f.folder >= d.folders.size()) {
      *error = "file '" + f.name + "' names a folder that does not exist";
      return 0;
    }
    if (f.name.empty() || f.name.size() > max_name || f.name.find('\0') != std::string::npos) {
      *error = "file name must be 1-255 bytes without NUL";
      return 0;
    }
    if (f.data.size() > 0x7FFF8000u) {
      *error = "file '" + f.name + "' is too large for a cabinet";
      return 0;
    }
  }
  for (size_t i = 0; i < d.folders.size(); ++i) {
    uint64_t folder_total = 0;
    for (const CabFile& f : d.files)
      if (f.folder == i) folder_total += f.data.size();
    if (folder_total > 0x7FFF8000u) {
      *error = "folder holds more than a cabinet folder can address";
      return 0;
    }
  }
  for (const std::string* text : {&o.previous_name, &o.previous_disk, &o.name_prefix,
                                  &o.name_suffix, &o.disk_prefix})
    if (text->size() > max_name - 12 || text->find('\0') != std::string::npos) {
      *error = "cabinet and disk names must be at most 255 bytes without NUL";
      return 0;
    }
  for (const auto* list : {&o.names, &o.disk_names})
    for (const std::string& text : *list)
      if (text.size() > max_name || text.find('\0') != std::string::npos) {
        *error = "cabinet and disk names must be at most 255 bytes without NUL";
        return 0;
      }
  return 1;
}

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

int cab_build(const CabDescription& description, const CabOptions& options, CabSet* out) {
  out->cabinets.clear();
  out->error.clear();
  if (!check_description(description, options, &out->error)) return 0;
  Context c;
  c.description = &description;
  c.options = &options;
  c.limit = options.split_size ? options.split_size : std::numeric_limits<uint32_t>::max();
  open_cabinet(&c, &c.current, 0);
  for (size_t i = 0; i < description.folders.size(); ++i) {
    if (!place_folder(&c, i)) {
      out->error = c.error;
      return 0;
    }
  }
  c.done.push_back(std::move(c.current));
  if (options.split_size == 0 && c.done.size() != 1) {
    out->error = "internal: unsplit description made several cabinets";
    return 0;
  }
  for (size_t i = 0; i < c.done.size(); ++i) {
    CabImage image;
    if (!serialize(c, c.done[i], i, c.done.size(), &image)) {
      out->error = "cabinet exceeds the format's limits (size, folders, files or blocks)";
      out->cabinets.clear();
      return 0;
    }
    out->cabinets.push_back(std::move(image));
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
