#include "builder/pe_resources.h"

#include <algorithm>
#include <cstring>

#include "builder/pe_format.h"
#include "cabinet/byte_order.h"

namespace {

constexpr uint32_t max_resources = 65536;  // bounds a hostile directory's fan-out
constexpr uint32_t page_size = 4096;
constexpr uint32_t max_file_alignment = 0x10000;  // the format's largest

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return read_le16(b.data() + at); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return read_le32(b.data() + at); }
void put16(std::vector<uint8_t>* b, size_t at, uint16_t v) { write_le16(b->data() + at, v); }
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { write_le32(b->data() + at, v); }
uint32_t align_up(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }
uint64_t align_up64(uint64_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

constexpr const char* past_4gb = "the program would pass the 4 GB a PE file can address";

struct Section {
  uint32_t header;  // file offset of the section header
  uint32_t virtual_size;
  uint32_t va;
  uint32_t raw_size;
  uint32_t raw_pointer;
  uint32_t characteristics;
};

struct PeLayout {
  uint32_t coff;            // file offset of the COFF header
  uint32_t optional;        // file offset of the optional header
  uint32_t section_table;
  uint32_t file_alignment;
  uint32_t section_alignment;
  uint32_t size_of_headers;
  uint32_t directory_count;
  std::vector<Section> sections;
};

// The index must be below directory_count, since an entry past it would fall outside what
// parse_layout has checked. Both callers that start from a file test this before they come here.
uint32_t directory_offset(const PeLayout& pe, uint32_t index) {
  return pe.optional + optional_directories + directory_entry_size * index;
}

int parse_layout(const std::vector<uint8_t>& f, PeLayout* pe, std::string* error) {
  if (f.size() < dos_header_size || f[0] != 'M' || f[1] != 'Z') return *error = "not an executable (no MZ header)", 0;
  uint32_t pe_offset = get32(f, dos_pe_offset_field);
  if (pe_offset > f.size() - (pe_signature_size + coff_header_size) || std::memcmp(&f[pe_offset], "PE\0\0", pe_signature_size) != 0)
    return *error = "not a PE file (no PE signature)", 0;
  pe->coff = pe_offset + pe_signature_size;
  uint32_t section_count = get16(f, pe->coff + coff_section_count);
  uint32_t optional_size = get16(f, pe->coff + coff_optional_header_size);
  pe->optional = pe->coff + coff_header_size;
  if (optional_size < optional_directories || pe->optional + optional_size > f.size())
    return *error = "truncated optional header", 0;
  if (get16(f, pe->optional + optional_magic) != pe32_magic)
    return *error = "not a 32-bit PE file (optional header magic)", 0;
  pe->section_alignment = get32(f, pe->optional + optional_section_alignment);
  pe->file_alignment = get32(f, pe->optional + optional_file_alignment);
  pe->size_of_headers = get32(f, pe->optional + optional_headers_size);
  pe->directory_count = get32(f, pe->optional + optional_directory_count);
  if (pe->directory_count > (optional_size - optional_directories) / directory_entry_size)
    return *error = "data directories exceed the optional header", 0;
  if (pe->file_alignment == 0 || pe->section_alignment == 0 || (pe->file_alignment & (pe->file_alignment - 1)) ||
      (pe->section_alignment & (pe->section_alignment - 1)))
    return *error = "bad section or file alignment", 0;
  pe->section_table = pe->optional + optional_size;
  if (pe->section_table + static_cast<uint64_t>(section_count) * section_header_size > f.size())
    return *error = "truncated section table", 0;
  pe->sections.clear();
  for (uint32_t i = 0; i < section_count; ++i) {
    uint32_t h = pe->section_table + i * section_header_size;
    Section s{h, get32(f, h + section_virtual_size), get32(f, h + section_va), get32(f, h + section_raw_size),
              get32(f, h + section_raw_pointer), get32(f, h + section_characteristics)};
    if (s.raw_size != 0 && (s.raw_pointer > f.size() || s.raw_size > f.size() - s.raw_pointer))
      return *error = "section " + std::to_string(i) + " runs past the end of the file", 0;
    pe->sections.push_back(s);
  }
  return 1;
}

// File offset of `length` bytes at `rva`, all inside one section's raw data.
int rva_to_offset(const PeLayout& pe, uint32_t rva, uint32_t length, uint32_t* offset) {
  // The first section whose raw data covers the whole range is used. With va 0x4000, raw_size
  // 0x200 and raw_pointer 0x1000, 16 bytes at 0x4010 are found at 0x1010, but 16 bytes at 0x41F8
  // end at 0x208 inside the section and are refused. Memory beyond raw_size has no bytes in the
  // file, even when virtual_size covers it.
  for (const Section& s : pe.sections) {
    if (rva < s.va) continue;
    // Held in 64 bits so that adding a large `length` cannot wrap past the test below.
    uint64_t inside = rva - s.va;
    if (inside + length > s.raw_size) continue;
    *offset = s.raw_pointer + static_cast<uint32_t>(inside);
    return 1;
  }
  return 0;
}

// ---- Reading the resource directory ------------------------------------------

struct DirectoryReader {
  const std::vector<uint8_t>& file;
  const PeLayout& pe;
  // Names, subtables and data entries are addressed relative to this, so it is added before each
  // of those lookups.
  uint32_t base;  // RVA of the resource directory
  std::vector<Resource>* out;
  std::string* error;
};

// A field without the high bit is a number in its low 16 bits; with it, the other 31 bits are the
// offset of a counted UTF-16 string. Both the id and the text are replaced, so nothing of the
// previous entry's name stays in the shared path.
int read_name(DirectoryReader* r, uint32_t field, ResourceName* name) {
  if (!(field & resource_high_bit)) {
    *name = resource_id(static_cast<uint16_t>(field));
    return 1;
  }
  const uint32_t rva = r->base + (field & ~resource_high_bit);
  uint32_t at;
  // The length word is checked and read first, because only then is it known how many bytes the
  // second check must cover.
  if (!rva_to_offset(r->pe, rva, resource_string_length_size, &at)) return *r->error = "resource name outside the file", 0;
  uint16_t length = get16(r->file, at);
  if (!rva_to_offset(r->pe, rva, resource_string_length_size + 2u * length, &at))
    return *r->error = "resource name outside the file", 0;
  name->id = 0;
  name->text.clear();
  for (uint16_t i = 0; i < length; ++i)
    name->text.push_back(static_cast<char16_t>(get16(r->file, at + resource_string_length_size + 2u * i)));
  // An empty text means "use the id" in a ResourceName, so an empty string would silently turn
  // into the number 0.
  if (name->text.empty()) return *r->error = "empty resource name", 0;
  return 1;
}

// The resource a language entry points at, appended to the output.
int read_data_entry(DirectoryReader* r, uint32_t target, Resource* path) {
  uint32_t entry;
  if (!rva_to_offset(r->pe, r->base + target, resource_data_entry_size, &entry))
    return *r->error = "resource data entry outside the file", 0;
  // Unlike the offsets inside the directory, data_rva is an address in the image: base is not
  // added, and the data may lie in another section than the directory.
  uint32_t data_rva = get32(r->file, entry + resource_data_rva), size = get32(r->file, entry + resource_data_size);
  uint32_t data;
  if (!rva_to_offset(r->pe, data_rva, size, &data)) return *r->error = "resource data outside the file", 0;
  // Checked before the data is copied, so a directory whose entries repeat the same target stops
  // at the limit.
  if (r->out->size() >= max_resources) return *r->error = "too many resources", 0;
  path->codepage = get32(r->file, entry + resource_data_codepage);
  path->data.assign(r->file.begin() + data, r->file.begin() + data + size);
  // A copy is stored, so `path` keeps its type and name for the next language of the same name.
  r->out->push_back(*path);
  return 1;
}

// One table of the directory: level 0 lists types, 1 names, 2 languages.
int read_directory(DirectoryReader* r, uint32_t offset, int level, Resource* path) {
  // The table's fixed part is checked first to get the entry counts, then the lookup is repeated
  // for the whole table so that it lies in one section. The recursion ends at level 2 whatever the
  // file says, so a subtable that points back to its parent cannot loop forever.
  uint32_t at;
  if (!rva_to_offset(r->pe, r->base + offset, resource_table_size, &at))
    return *r->error = "resource directory outside the file", 0;
  // Added as 32-bit values: two counts of up to 65535 would not fit in 16 bits.
  uint32_t entries = static_cast<uint32_t>(get16(r->file, at + resource_table_named_count)) +
                     get16(r->file, at + resource_table_id_count);
  if (!rva_to_offset(r->pe, r->base + offset, resource_table_size + resource_entry_size * entries, &at))
    return *r->error = "resource directory entries outside the file", 0;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t entry = at + resource_table_size + resource_entry_size * i;
    uint32_t name_field = get32(r->file, entry + resource_entry_name);
    uint32_t target = get32(r->file, entry + resource_entry_target);
    bool is_directory = (target & resource_high_bit) != 0;
    if (level == 0 && !read_name(r, name_field, &path->type)) return 0;
    if (level == 1 && !read_name(r, name_field, &path->name)) return 0;
    // Languages are plain numbers, so the field is not passed through read_name; its low 16 bits
    // are the language.
    if (level == 2) path->language = static_cast<uint16_t>(name_field);
    if (level < 2) {
      if (!is_directory) return *r->error = "resource directory entry at level " + std::to_string(level) + " is not a directory", 0;
      // `path` already holds this entry's type or name, and the levels below fill in the rest. The
      // next turn of the loop overwrites only this level's part.
      if (!read_directory(r, target & ~resource_high_bit, level + 1, path)) return 0;
      continue;
    }
    if (is_directory) return *r->error = "resource language entry points to a directory", 0;
    if (!read_data_entry(r, target, path)) return 0;
  }
  return 1;
}

// ---- Building the resource section -------------------------------------------

bool name_less(const ResourceName& a, const ResourceName& b) {
  // Text decides whether an entry is named, as elsewhere in this code; the id of a named entry is
  // ignored. Strings compare by UTF-16 code unit, so case matters.
  bool a_named = !a.text.empty(), b_named = !b.text.empty();
  if (a_named != b_named) return a_named;  // named entries come first
  if (a_named) return a.text < b.text;
  return a.id < b.id;
}

// The order of the directory: by type, then name, then language.
void sort_resources(std::vector<Resource>* resources) {
  // The sort is stable, so resources with the same type, name and language keep their input order
  // and the output bytes do not depend on the library's sort.
  std::stable_sort(resources->begin(), resources->end(), [](const Resource& a, const Resource& b) {
    if (!same_resource_name(a.type, b.type)) return name_less(a.type, b.type);
    if (!same_resource_name(a.name, b.name)) return name_less(a.name, b.name);
    return a.language < b.language;
  });
}

// The three levels of the directory, type -> name -> language, as indexes
// into the sorted resources: a name group's languages are `count`
// resources from `first` on.
struct NameGroup {
  size_t first, count;
};
// No count is stored, as the name groups cover the type's resources without gaps, starting at
// `first`.
struct TypeGroup {
  size_t first;
  std::vector<NameGroup> names;
};

// Needs sorted input, because each resource is compared only with the newest group. For (type,
// name, language) = (3,1,1031), (3,1,1033), (3,2,1033), (10,1,0) the result is a type at 0 with
// name groups {0,2} and {2,1}, then a type at 3 with {3,1}.
std::vector<TypeGroup> group_resources(const std::vector<Resource>& resources) {
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    if (types.empty() || !same_resource_name(resources[types.back().first].type, resources[i].type))
      types.push_back({i, {}});
    // A new type starts with no names, so the same name under the next type still opens a group of
    // its own.
    std::vector<NameGroup>& names = types.back().names;
    if (names.empty() || !same_resource_name(resources[names.back().first].name, resources[i].name))
      names.push_back({i, 0});
    names.back().count++;
  }
  return types;
}

// Also gives the offset of entry number `entries` within a table, which is how the writer finds
// its slots. With a 16-byte header and 8-byte entries, two entries take 32 bytes and entry 2
// begins at 32.
uint32_t table_bytes(size_t entries) {
  return static_cast<uint32_t>(resource_table_size + resource_entry_size * entries);
}
// A length word and the characters, with no terminator: 11 characters take 2 + 22 = 24 bytes.
uint32_t string_bytes(const ResourceName& n) {
  return static_cast<uint32_t>(resource_string_length_size + 2 * n.text.size());
}

// Where each part of the section lies: the root table, the type tables,
// the name tables, the strings, the data entries, then the data.
struct SectionPlan {
  std::vector<uint32_t> type_table;               // by type group
  std::vector<std::vector<uint32_t>> name_table;  // by type group, name group
  // 0 can stand for "no string" because the root table lies at offset 0.
  std::vector<uint32_t> type_string;              // by type group; 0 for a numbered type
  std::vector<uint32_t> name_string;              // by resource; set for the first of a named group
  uint32_t data_entries;
  std::vector<uint32_t> data;                     // by resource
  uint32_t size;
};

// Hands out offsets from the section's start with one running position. One resource of 100 bytes
// with a numbered type and name gives a type table at 24, a name table at 48, its data entry at
// 72, its data at 88 and a size of 188. SectionWriter fills exactly these places, so a change of
// size or order here must be matched there.
SectionPlan plan_section(const std::vector<Resource>& resources, const std::vector<TypeGroup>& types) {
  constexpr uint32_t data_entry_alignment = 4;
  constexpr uint32_t data_alignment = 8;
  SectionPlan plan;
  uint32_t at = table_bytes(types.size());
  plan.type_table.resize(types.size());
  for (size_t t = 0; t < types.size(); ++t) plan.type_table[t] = at, at += table_bytes(types[t].names.size());
  plan.name_table.resize(types.size());
  for (size_t t = 0; t < types.size(); ++t)
    for (const NameGroup& n : types[t].names) plan.name_table[t].push_back(at), at += table_bytes(n.count);
  plan.type_string.assign(types.size(), 0);
  plan.name_string.assign(resources.size(), 0);
  for (size_t t = 0; t < types.size(); ++t) {
    const ResourceName& type = resources[types[t].first].type;
    if (!type.text.empty()) plan.type_string[t] = at, at += string_bytes(type);
    for (const NameGroup& n : types[t].names) {
      const ResourceName& name = resources[n.first].name;
      if (!name.text.empty()) plan.name_string[n.first] = at, at += string_bytes(name);
    }
  }
  // The strings before this take an even number of bytes but not always a multiple of four.
  at = align_up(at, data_entry_alignment);
  plan.data_entries = at;
  at += static_cast<uint32_t>(resource_data_entry_size * resources.size());
  plan.data.resize(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    at = align_up(at, data_alignment);
    plan.data[i] = at;
    // A streamed resource counts with its declared size, so the whole layout is known before any
    // of its data is read.
    at += resource_size(resources[i]);
  }
  // This is the exact end of the data; rounding to the file alignment is left to the caller, which
  // needs both values.
  plan.size = at;
  return plan;
}

// Writes the directory's parts into the section's bytes.
struct SectionWriter {
  const std::vector<Resource>& resources;
  const SectionPlan& plan;
  uint32_t va;  // where the section is placed
  // Must already be large enough and zeroed: the table fields that are not written, and the gaps,
  // keep their zeros.
  std::vector<uint8_t> out;

  void write_table(uint32_t offset, uint16_t named, uint16_t ids) {
    put16(&out, offset + resource_table_named_count, named);
    put16(&out, offset + resource_table_id_count, ids);
  }

  // Entry `index` of the table at `table_at`: the name (its string at
  // `string_at` when it has one) and the subtable it leads to.
  void write_entry(uint32_t table_at, size_t index, const ResourceName& name, uint32_t string_at, uint32_t target) {
    uint32_t at = table_at + table_bytes(index);
    if (!name.text.empty()) {
      put16(&out, string_at, static_cast<uint16_t>(name.text.size()));
      for (size_t i = 0; i < name.text.size(); ++i)
        put16(&out, string_at + resource_string_length_size + 2 * i, static_cast<uint16_t>(name.text[i]));
      // The high bit tells a reader that this is the offset of a string and not an id; read_name
      // tests the same bit.
      put32(&out, at + resource_entry_name, resource_high_bit | string_at);
    } else {
      put32(&out, at + resource_entry_name, name.id);
    }
    // Here the high bit marks the target as another table. The language entries are written
    // separately because theirs must lack it and point to a data entry.
    put32(&out, at + resource_entry_target, resource_high_bit | target);
  }

  // The language table of one name group, its data entries and its data.
  void write_languages(const NameGroup& group, uint32_t table_at) {
    write_table(table_at, 0, static_cast<uint16_t>(group.count));
    for (size_t l = 0; l < group.count; ++l) {
      size_t index = group.first + l;
      const Resource& r = resources[index];
      uint32_t at = table_at + table_bytes(l);
      // Data entries follow the order of the sorted resources, so the index is the one for the
      // whole section, not the position in this table.
      uint32_t data_entry = plan.data_entries + resource_data_entry_size * static_cast<uint32_t>(index);
      put32(&out, at + resource_entry_name, r.language);
      put32(&out, at + resource_entry_target, data_entry);
      // The only image address in the directory, hence the section's address is added. If the
      // section moved after this was written, each of these fields would be wrong. The data itself
      // lies past the end of `out` and is sent later by write_pe_resources_stream.
      put32(&out, data_entry + resource_data_rva, va + plan.data[index]);
      put32(&out, data_entry + resource_data_size, resource_size(r));
      put32(&out, data_entry + resource_data_codepage, r.codepage);
    }
  }

  // The name table of one type group, and below it every language table.
  void write_names(const TypeGroup& type, size_t t) {
    const uint32_t table_at = plan.type_table[t];
    // Counting is enough, since the sort has put the named groups first, where the format expects
    // them.
    uint16_t named = static_cast<uint16_t>(std::count_if(type.names.begin(), type.names.end(), [&](const NameGroup& g) {
      return !resources[g.first].name.text.empty();
    }));
    write_table(table_at, named, static_cast<uint16_t>(type.names.size() - named));
    for (size_t n = 0; n < type.names.size(); ++n) {
      const NameGroup& group = type.names[n];
      // The string offset is looked up by the group's first resource, but the table offset by type
      // and name group, as plan_section stored them.
      write_entry(table_at, n, resources[group.first].name, plan.name_string[group.first], plan.name_table[t][n]);
      write_languages(group, plan.name_table[t][n]);
    }
  }

  // The root table of types, and below it everything else.
  void write_types(const std::vector<TypeGroup>& types) {
    uint16_t named = static_cast<uint16_t>(std::count_if(types.begin(), types.end(), [&](const TypeGroup& g) {
      return !resources[g.first].type.text.empty();
    }));
    write_table(0, named, static_cast<uint16_t>(types.size() - named));
    for (size_t t = 0; t < types.size(); ++t) {
      write_entry(0, t, resources[types[t].first].type, plan.type_string[t], plan.type_table[t]);
      write_names(types[t], t);
    }
  }
};

// The new resource section for a section placed at `va`: its directory
// (everything before the first resource's data), the resources in the
// order of their data, and where each one's data goes.
struct BuiltSection {
  std::vector<uint8_t> directory;
  std::vector<Resource> resources;
  SectionPlan plan;
};

// Takes the list by value so that sorting leaves the caller's order alone. The sorted list is
// returned with the plan, because plan.data is indexed by it and not by the caller's list.
BuiltSection build_section(std::vector<Resource> resources, uint32_t va) {
  sort_resources(&resources);
  std::vector<TypeGroup> types = group_resources(resources);
  SectionPlan plan = plan_section(resources, types);
  // Stops where the first data begins, so the padding before it is included. Without resources
  // only an empty root table is left.
  uint32_t directory_size = resources.empty() ? plan.size : plan.data[0];
  SectionWriter writer{resources, plan, va, std::vector<uint8_t>(directory_size, 0)};
  writer.write_types(types);
  // The writer holds references to `resources` and `plan`, so it must not be used once they have
  // been moved out.
  return BuiltSection{std::move(writer.out), std::move(resources), std::move(plan)};
}

// ---- Placing the section in the file -----------------------------------------

uint64_t image_end(const Section& s) { return uint64_t(s.va) + std::max(s.virtual_size, s.raw_size); }

// The image address of the first byte past the headers: the loader maps
// them from address 0, and an RVA of 0 means "no table".
uint64_t headers_image_end(const PeLayout& pe) {
  return align_up64(std::max<uint32_t>(pe.size_of_headers, 1), pe.section_alignment);
}

// The end of the sections' raw data (at least the headers) and of their
// images (at least the headers').
struct SectionsEnd {
  uint32_t raw_end = 0;
  uint64_t va_end = 0;
};

SectionsEnd sections_end(const PeLayout& pe) {
  SectionsEnd end;
  for (const Section& s : pe.sections) {
    if (s.raw_size) end.raw_end = std::max(end.raw_end, s.raw_pointer + s.raw_size);
    end.va_end = std::max(end.va_end, image_end(s));
  }
  end.raw_end = std::max(end.raw_end, pe.size_of_headers);
  end.va_end = std::max(end.va_end, headers_image_end(pe));
  return end;
}

// The end of the data after the last section, less a signature (which the
// change breaks).
uint32_t overlay_end(const std::vector<uint8_t>& file, const PeLayout& pe, uint32_t raw_end) {
  uint32_t end = static_cast<uint32_t>(file.size());
  uint32_t security = directory_offset(pe, security_directory_index);
  // For the security directory this field is a file offset, not an image address, so it can be
  // compared with raw_end and the file size directly. What follows the start of the signature is
  // cut off with it.
  uint32_t signature_at = get32(file, security + directory_rva);
  if (get32(file, security + directory_size) != 0 && signature_at >= raw_end && signature_at < end) end = signature_at;
  return end;
}

// Whether every fixup of the base relocation table lies below `limit`. A
// table that cannot be read counts as not.
bool relocations_below(const std::vector<uint8_t>& file, const PeLayout& pe, uint32_t limit) {
  if (pe.directory_count <= relocation_directory_index) return true;
  const uint32_t directory = directory_offset(pe, relocation_directory_index);
  const uint32_t rva = get32(file, directory + directory_rva), size = get32(file, directory + directory_size);
  if (rva == 0 || size == 0) return true;
  uint32_t table;
  if (!rva_to_offset(pe, rva, size, &table)) return false;
  for (uint32_t at = 0; at + relocation_block_header_size <= size;) {
    const uint32_t page = get32(file, table + at + relocation_block_page);
    const uint32_t block = get32(file, table + at + relocation_block_size);
    if (block < relocation_block_header_size || block > size - at) return false;
    for (uint32_t e = relocation_block_header_size; e + relocation_entry_size <= block; e += relocation_entry_size) {
      const uint16_t entry = get16(file, table + at + e);
      if ((entry >> relocation_type_shift) != 0 && uint64_t(page) + (entry & relocation_offset_mask) + 4 > limit)
        return false;
    }
    at += block;
  }
  return true;
}

// The section that holds the resource directory, when it can be rebuilt
// where it stands, with the sections after it in `behind` (they move up or
// down behind its new end). That holds when it lies past the headers, the
// sections before it end before it in the file and in the image, those
// after it are discardable (the relocation table, debug data: nothing at
// run time addresses them) and follow it in the file as in the image, no
// fixup patches them or the resources, and no data directory but the
// relocation table's points at or after the resources. -1 otherwise.
int rebuildable_resource_section(const std::vector<uint8_t>& file, const PeLayout& pe, std::vector<size_t>* behind) {
  behind->clear();
  const uint32_t rva = get32(file, directory_offset(pe, resource_directory_index) + directory_rva);
  int found = -1;
  for (size_t i = 0; i < pe.sections.size(); ++i)
    if (rva != 0 && rva >= pe.sections[i].va && rva < image_end(pe.sections[i])) found = static_cast<int>(i);
  if (found < 0 || pe.sections[found].raw_size == 0) return -1;
  const Section& resources = pe.sections[found];
  if (resources.raw_pointer < pe.section_table + pe.sections.size() * section_header_size) return -1;
  if (resources.va < headers_image_end(pe)) return -1;
  uint32_t last_va = 0;
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    const Section& s = pe.sections[i];
    if (s.va < last_va) return -1;  // the table is not in image order
    last_va = s.va;
    if (static_cast<int>(i) == found) continue;
    if (static_cast<int>(i) < found) {
      if (image_end(s) > resources.va) return -1;
      if (s.raw_size != 0 && s.raw_pointer + s.raw_size > resources.raw_pointer) return -1;
      continue;
    }
    if (!(s.characteristics & section_discardable)) return -1;
    if (s.raw_size != 0 && s.raw_pointer < resources.raw_pointer + resources.raw_size) return -1;
    behind->push_back(i);
  }
  for (uint32_t d = 0; d < pe.directory_count; ++d) {
    if (d == resource_directory_index || d == security_directory_index) continue;
    const uint32_t at = directory_offset(pe, d);
    const uint32_t table = get32(file, at + directory_rva);
    if (table == 0 || get32(file, at + directory_size) == 0 || table < resources.va) continue;
    if (d != relocation_directory_index || table < image_end(resources)) return -1;
  }
  if (!relocations_below(file, pe, resources.va)) return -1;
  return found;
}

// Where the new section goes: its header, its image address, the file
// offset of its data, and how much of the old file is kept before it.
struct Placement {
  bool in_place;  // the stub's resource section is rebuilt where it stands
  uint32_t header;
  uint32_t va;
  uint32_t raw_pointer;
  uint32_t keep;
  std::vector<size_t> behind;  // in place: the sections that move behind it
};

int place_section(const std::vector<uint8_t>& file, const PeLayout& pe, const SectionsEnd& end,
                  ResourceAlignment alignment, Placement* place, std::string* error) {
  const int resources = rebuildable_resource_section(file, pe, &place->behind);
  place->in_place = resources >= 0;
  if (!place->in_place) place->behind.clear();
  // The section's data starts on a page boundary in the file, so that a
  // loader can map the payload's pages from the file instead of reading all
  // of them into private memory at start-up (Wine does the latter for a
  // section whose file offset is not page-aligned).
  const uint32_t data_alignment =
      alignment == ResourceAlignment::page ? std::max(pe.file_alignment, page_size) : pe.file_alignment;
  if (place->in_place) {
    const Section& s = pe.sections[resources];
    place->header = s.header;
    place->va = s.va;
    place->keep = s.raw_pointer;
    place->raw_pointer = align_up(s.raw_pointer, data_alignment);
    return 1;
  }
  // Else a new last section; the old one stays, unreferenced.
  if (pe.sections.size() >= 0xFFFF) return *error = "no room in the section count for another section", 0;
  place->header = pe.section_table + static_cast<uint32_t>(pe.sections.size()) * section_header_size;
  uint32_t first_raw = pe.size_of_headers;
  for (const Section& s : pe.sections)
    if (s.raw_size) first_raw = std::min(first_raw, s.raw_pointer);
  if (place->header + section_header_size > first_raw)
    return *error = "no room in the headers for another section header", 0;
  const uint64_t va = align_up64(end.va_end, pe.section_alignment);
  if (va > 0xFFFFFFFFu) return *error = past_4gb, 0;
  place->va = static_cast<uint32_t>(va);
  place->keep = end.raw_end;
  place->raw_pointer = align_up(end.raw_end, data_alignment);
  return 1;
}

void write_section_header(std::vector<uint8_t>* out, const Placement& place, uint32_t size, uint32_t raw_size) {
  static const uint8_t name[section_name_size] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::memcpy(out->data() + place.header + section_name, name, section_name_size);
  put32(out, place.header + section_virtual_size, size);
  put32(out, place.header + section_va, place.va);
  put32(out, place.header + section_raw_size, raw_size);
  put32(out, place.header + section_raw_pointer, place.raw_pointer);
  // When a section is rebuilt in place, its old header still holds values in these fields.
  std::memset(out->data() + place.header + section_relocations, 0, section_relocations_size);
  put32(out, place.header + section_characteristics, section_initialized_readable);
}

// The sections behind a rebuilt resource section, in their new places from
// `va` and file offset `raw` on: their headers are rewritten, and so is the
// relocation table's directory entry when it moves with them. The end of
// their image and of their data in the file.
struct Moved {
  uint64_t va_end;
  uint64_t raw_end;
};

Moved move_sections_behind(const std::vector<uint8_t>& file, const PeLayout& pe, const Placement& place,
                           uint64_t va, uint64_t raw, std::vector<uint8_t>* out) {
  const uint32_t relocations = directory_offset(pe, relocation_directory_index);
  const uint32_t relocations_rva = pe.directory_count > relocation_directory_index
                                       ? get32(file, relocations + directory_rva) : 0;
  for (size_t i : place.behind) {
    const Section& s = pe.sections[i];
    va = (va + pe.section_alignment - 1) / pe.section_alignment * pe.section_alignment;
    if (relocations_rva >= s.va && relocations_rva < image_end(s))
      put32(out, relocations + directory_rva, static_cast<uint32_t>(relocations_rva - s.va + va));
    put32(out, s.header + section_va, static_cast<uint32_t>(va));
    va += std::max(s.virtual_size, s.raw_size);
    if (s.raw_size == 0) continue;
    raw = (raw + pe.file_alignment - 1) / pe.file_alignment * pe.file_alignment;
    put32(out, s.header + section_raw_pointer, static_cast<uint32_t>(raw));
    raw += s.raw_size;
  }
  return Moved{va, raw};
}

// A symbol table behind the sections moves with the rest of that data; one
// elsewhere is dropped.
void move_symbol_table(const std::vector<uint8_t>& file, const PeLayout& pe, uint32_t raw_end, uint32_t overlay_end,
                       uint32_t overlay_start, std::vector<uint8_t>* out) {
  uint32_t symbols = get32(file, pe.coff + coff_symbol_table);
  if (symbols == 0) return;
  // The upper bound is where the kept data stops, so a table that began in the dropped signature
  // part is not counted as moved.
  bool moved = symbols >= raw_end && symbols < overlay_end;
  // The table keeps its distance from the start of the trailing data: with raw_end 0x3000 and
  // overlay_start 0x5000, a table at 0x3200 moves to 0x5200.
  put32(out, pe.coff + coff_symbol_table, moved ? symbols - raw_end + overlay_start : 0);
  if (!moved) put32(out, pe.coff + coff_symbol_count, 0);
}

// The image size, the resource directory entry, and no signature (the
// checksum is taken over the finished file).
void update_optional_header(const std::vector<uint8_t>& file, const PeLayout& pe, const Placement& place,
                            uint32_t size, uint32_t va_end, std::vector<uint8_t>* out) {
  put32(out, pe.optional + optional_image_size, align_up(va_end, pe.section_alignment));
  const uint32_t resources = directory_offset(pe, resource_directory_index);
  put32(out, resources + directory_rva, place.va);
  put32(out, resources + directory_size, size);
  const uint32_t security = directory_offset(pe, security_directory_index);
  if (get32(file, security + directory_size) != 0) {
    put32(out, security + directory_rva, 0);
    put32(out, security + directory_size, 0);
  }
}

}  // namespace

ResourceName resource_id(uint16_t id) { return ResourceName{id, {}}; }

ResourceName resource_string(const std::string& ascii) {
  ResourceName name{0, {}};
  // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9,
  // where char is signed.
  for (char c : ascii) name.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return name;
}

std::string resource_name_text(const ResourceName& name) {
  if (name.text.empty()) return std::to_string(name.id);
  std::string out;
  // Meant for display: characters outside ASCII become '?', so two different names can give the
  // same text.
  for (char16_t c : name.text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Ids count only when both texts are empty. A named and a numbered entry never match, because
// their texts already differ.
bool same_resource_name(const ResourceName& a, const ResourceName& b) {
  return a.text == b.text && (!a.text.empty() || a.id == b.id);
}

int read_pe_resources(const std::vector<uint8_t>& file, std::vector<Resource>* out, std::string* error) {
  // The list is emptied first, and on failure it may hold the resources read before the damage was
  // met.
  out->clear();
  PeLayout pe;
  if (!parse_layout(file, &pe, error)) return 0;
  // The resource slot exists only when the count is above its index, so this test must come before
  // directory_offset is used.
  if (pe.directory_count <= resource_directory_index) return 1;
  uint32_t rva = get32(file, directory_offset(pe, resource_directory_index) + directory_rva);
  uint32_t size = get32(file, directory_offset(pe, resource_directory_index) + directory_size);
  if (rva == 0 || size == 0) return 1;
  DirectoryReader reader{file, pe, rva, out, error};
  Resource path{};
  return read_directory(&reader, 0, 0, &path);
}

int resource_section_span(const std::vector<uint8_t>& file, uint32_t* offset, uint32_t* size) {
  PeLayout pe;
  std::string error;
  if (!parse_layout(file, &pe, &error) || pe.directory_count <= resource_directory_index) return 0;
  const uint32_t rva = get32(file, directory_offset(pe, resource_directory_index) + directory_rva);
  for (const Section& s : pe.sections) {
    if (rva == 0 || rva < s.va || rva >= image_end(s)) continue;
    *offset = s.raw_pointer;
    *size = s.raw_size;
    return 1;
  }
  return 0;
}

void merge_resources(std::vector<Resource>* into, const std::vector<Resource>& add) {
  for (const Resource& r : add) {
    // The search also sees what this loop has appended, so of two equal entries in `add` the later
    // one wins. A replaced resource keeps its position in the list.
    auto same = std::find_if(into->begin(), into->end(), [&](const Resource& e) {
      return same_resource_name(e.type, r.type) && same_resource_name(e.name, r.name) && e.language == r.language;
    });
    if (same != into->end()) *same = r;
    else into->push_back(r);
  }
}

const Resource* find_resource(const std::vector<Resource>& resources, const ResourceName& type,
                              const ResourceName& name) {
  // The pointer leads into the caller's vector and is valid only until that vector is changed or
  // destroyed.
  for (const Resource& r : resources)
    if (same_resource_name(r.type, type) && same_resource_name(r.name, name)) return &r;
  return nullptr;
}

namespace {

// The PE checksum taken over the bytes as they are written: 16-bit words
// added with the carry folded back, the checksum field counted as zero,
// then the file's length.
struct ChecksumSink {
  // Held by reference, so the sink must outlive this object.
  const FileSink& sink;
  uint32_t checksum_offset;
  uint64_t length = 0;
  uint64_t sum = 0;
  // Makes the sum independent of how the bytes are split. For writes of {01} and {02 03}, 01 waits
  // here, 02 completes the word 0x0201 at offset 0, and 03 waits until finish() adds it as 0x0003.
  int odd = -1;  // the low byte of a word split across writes, or -1

  int write(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i, ++length) {
      if (odd < 0) {
        odd = bytes[i];
        continue;
      }
      add_word(uint32_t(odd) | uint32_t(bytes[i]) << 8, length - 1);
      odd = -1;
    }
    // The sink is not called for an empty write, whose pointer may be null.
    return count == 0 || sink(bytes, count);
  }
  void add_word(uint32_t word, uint64_t at) {
    // Words begin at even offsets, so checksum_offset must be even for its two words to be
    // skipped.
    if (at == checksum_offset || at == checksum_offset + 2) return;
    sum += word;
    // Folding after each word keeps the sum within 16 bits: 0xFFFF + 2 = 0x10001 becomes 1 + 1 =
    // 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  uint32_t finish() {
    // An odd last byte counts as a word with a zero high byte.
    if (odd >= 0) add_word(uint32_t(odd), length - 1);
    odd = -1;
    uint64_t folded = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(folded + length);
  }
};

}  // namespace

uint32_t pe_checksum(const std::vector<uint8_t>& image, uint32_t checksum_offset) {
  FileSink none = [](const uint8_t*, size_t) { return 1; };
  ChecksumSink sum{none, checksum_offset};
  sum.write(image.data(), image.size());
  return sum.finish();
}

uint32_t resource_size(const Resource& r) {
  return r.streamed ? r.stream_size : static_cast<uint32_t>(r.data.size());
}

int write_pe_resources_stream(const std::vector<uint8_t>& file, const std::vector<Resource>& resources,
                              const ResourceDataReader& streamed, const FileSink& sink, uint32_t* checksum,
                              uint32_t* checksum_at, std::string* error, ResourceAlignment alignment) {
  PeLayout pe;
  if (!parse_layout(file, &pe, error)) return 0;
  if (pe.directory_count <= security_directory_index) return *error = "too few data directories", 0;
  if (pe.sections.empty()) return *error = "no sections", 0;
  // Every section moved or added is padded to it.
  if (pe.file_alignment > max_file_alignment) return *error = "file alignment above 64 KB", 0;
  const SectionsEnd end = sections_end(pe);
  if (end.raw_end > file.size()) return *error = "headers run past the end of the file", 0;
  const uint32_t overlay_until = overlay_end(file, pe, end.raw_end);
  Placement place;
  if (!place_section(file, pe, end, alignment, &place, error)) return 0;

  const BuiltSection section = build_section(resources, place.va);
  const uint32_t size = section.plan.size;
  const uint32_t raw_size = align_up(size, pe.file_alignment);
  // The headers and sections before the new one, with the headers updated;
  // then the sections that move behind it, then the rest of the file.
  std::vector<uint8_t> head(file.begin(), file.begin() + place.keep);
  head.resize(place.raw_pointer, 0);
  const Moved moved =
      move_sections_behind(file, pe, place, uint64_t(place.va) + size, uint64_t(place.raw_pointer) + raw_size, &head);
  const uint64_t file_end = moved.raw_end + (overlay_until - end.raw_end);
  if (file_end > 0xFFFFFFFFu || moved.va_end > 0xFFFFFFFFu - pe.section_alignment)
    return *error = past_4gb, 0;
  const uint32_t overlay_start = static_cast<uint32_t>(moved.raw_end);
  write_section_header(&head, place, size, raw_size);
  if (!place.in_place) put16(&head, pe.coff + coff_section_count, static_cast<uint16_t>(pe.sections.size() + 1));
  move_symbol_table(file, pe, end.raw_end, overlay_until, overlay_start, &head);
  update_optional_header(file, pe, place, size, static_cast<uint32_t>(moved.va_end), &head);
  *checksum_at = pe.optional + optional_checksum;
  put32(&head, *checksum_at, 0);

  ChecksumSink out{sink, *checksum_at};
  const std::vector<uint8_t> zeros(pe.file_alignment + 8, 0);
  uint64_t at = 0;  // in the file
  auto write = [&](const uint8_t* bytes, size_t count) {
    at += count;
    return out.write(bytes, count);
  };
  auto pad_to = [&](uint64_t to) {
    while (at < to)
      if (!write(zeros.data(), static_cast<size_t>(std::min<uint64_t>(to - at, zeros.size())))) return 0;
    return 1;
  };
  if (!write(head.data(), head.size()) || !write(section.directory.data(), section.directory.size()))
    return *error = "cannot write the program", 0;
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < section.resources.size(); ++i) {
    const Resource& r = section.resources[i];
    if (!pad_to(uint64_t(place.raw_pointer) + section.plan.data[i])) return *error = "cannot write the program", 0;
    if (!r.streamed) {
      if (!write(r.data.data(), r.data.size())) return *error = "cannot write the program", 0;
      continue;
    }
    buffer.resize(size_t(1) << 20);
    for (uint32_t done = 0; done < r.stream_size;) {
      size_t n = std::min<size_t>(buffer.size(), r.stream_size - done);
      if (!streamed(r.stream_offset + done, buffer.data(), n)) return *error = "cannot read the resource data", 0;
      if (!write(buffer.data(), n)) return *error = "cannot write the program", 0;
      done += static_cast<uint32_t>(n);
    }
  }
  if (!pad_to(uint64_t(place.raw_pointer) + raw_size)) return *error = "cannot write the program", 0;
  for (size_t i : place.behind) {
    const Section& s = pe.sections[i];
    if (s.raw_size == 0) continue;
    if (!pad_to(get32(head, s.header + section_raw_pointer)) || !write(file.data() + s.raw_pointer, s.raw_size))
      return *error = "cannot write the program", 0;
  }
  if (!write(file.data() + end.raw_end, overlay_until - end.raw_end)) return *error = "cannot write the program", 0;
  *checksum = out.finish();
  return 1;
}

int write_pe_resources(const std::vector<uint8_t>& file, const std::vector<Resource>& resources,
                       std::vector<uint8_t>* out, std::string* error, ResourceAlignment alignment) {
  out->clear();
  uint32_t checksum = 0, checksum_at = 0;
  auto append = [&](const uint8_t* bytes, size_t count) {
    out->insert(out->end(), bytes, bytes + count);
    return 1;
  };
  auto no_stream = [](uint64_t, uint8_t*, size_t) { return 0; };
  if (!write_pe_resources_stream(file, resources, no_stream, append, &checksum, &checksum_at, error, alignment))
    return 0;
  put32(out, checksum_at, checksum);
  return 1;
}
