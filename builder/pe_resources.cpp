#include "builder/pe_resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t resource_directory_index = 2;
constexpr uint32_t security_directory_index = 4;
constexpr uint32_t section_header_size = 40;
constexpr uint32_t max_resources = 65536;  // bounds a hostile directory's fan-out

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void put16(std::vector<uint8_t>* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t align_up(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

constexpr uint32_t page_size = 4096;

struct Section {
  uint32_t header;  // file offset of the section header
  uint32_t virtual_size;
  uint32_t va;
  uint32_t raw_size;
  uint32_t raw_pointer;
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

uint32_t directory_offset(const PeLayout& pe, uint32_t index) { return pe.optional + 96 + 8 * index; }

int parse_layout(const std::vector<uint8_t>& f, PeLayout* pe, std::string* error) {
  if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z') return *error = "not an executable (no MZ header)", 0;
  uint32_t pe_offset = get32(f, 0x3C);
  if (pe_offset > f.size() - 24 || std::memcmp(&f[pe_offset], "PE\0\0", 4) != 0)
    return *error = "not a PE file (no PE signature)", 0;
  pe->coff = pe_offset + 4;
  uint32_t section_count = get16(f, pe->coff + 2);
  uint32_t optional_size = get16(f, pe->coff + 16);
  pe->optional = pe->coff + 20;
  if (optional_size < 96 || pe->optional + optional_size > f.size())
    return *error = "truncated optional header", 0;
  if (get16(f, pe->optional) != 0x10B) return *error = "not a 32-bit PE file (optional header magic)", 0;
  pe->section_alignment = get32(f, pe->optional + 32);
  pe->file_alignment = get32(f, pe->optional + 36);
  pe->size_of_headers = get32(f, pe->optional + 60);
  pe->directory_count = get32(f, pe->optional + 92);
  if (pe->directory_count > (optional_size - 96) / 8) return *error = "data directories exceed the optional header", 0;
  if (pe->file_alignment == 0 || pe->section_alignment == 0 || (pe->file_alignment & (pe->file_alignment - 1)) ||
      (pe->section_alignment & (pe->section_alignment - 1)))
    return *error = "bad section or file alignment", 0;
  pe->section_table = pe->optional + optional_size;
  if (pe->section_table + static_cast<uint64_t>(section_count) * section_header_size > f.size())
    return *error = "truncated section table", 0;
  pe->sections.clear();
  for (uint32_t i = 0; i < section_count; ++i) {
    uint32_t h = pe->section_table + i * section_header_size;
    Section s{h, get32(f, h + 8), get32(f, h + 12), get32(f, h + 16), get32(f, h + 20)};
    if (s.raw_size != 0 && (s.raw_pointer > f.size() || s.raw_size > f.size() - s.raw_pointer))
      return *error = "section " + std::to_string(i) + " runs past the end of the file", 0;
    pe->sections.push_back(s);
  }
  return 1;
}

// File offset of `length` bytes at `rva`, all inside one section's raw data.
int rva_to_offset(const PeLayout& pe, uint32_t rva, uint32_t length, uint32_t* offset) {
  for (const Section& s : pe.sections) {
    if (rva < s.va) continue;
    uint64_t inside = rva - s.va;
    if (inside + length > s.raw_size) continue;
    *offset = s.raw_pointer + static_cast<uint32_t>(inside);
    return 1;
  }
  return 0;
}

struct DirectoryReader {
  const std::vector<uint8_t>& file;
  const PeLayout& pe;
  uint32_t base;  // RVA of the resource directory
  std::vector<Resource>* out;
  std::string* error;
};

int read_name(DirectoryReader* r, uint32_t field, ResourceName* name) {
  if (!(field & 0x80000000u)) {
    *name = resource_id(static_cast<uint16_t>(field));
    return 1;
  }
  uint32_t at;
  if (!rva_to_offset(r->pe, r->base + (field & 0x7FFFFFFFu), 2, &at)) return *r->error = "resource name outside the file", 0;
  uint16_t length = get16(r->file, at);
  if (!rva_to_offset(r->pe, r->base + (field & 0x7FFFFFFFu), 2 + 2u * length, &at))
    return *r->error = "resource name outside the file", 0;
  name->id = 0;
  name->text.clear();
  for (uint16_t i = 0; i < length; ++i) name->text.push_back(static_cast<char16_t>(get16(r->file, at + 2 + 2u * i)));
  if (name->text.empty()) return *r->error = "empty resource name", 0;
  return 1;
}

int read_directory(DirectoryReader* r, uint32_t offset, int level, Resource* path) {
  uint32_t at;
  if (!rva_to_offset(r->pe, r->base + offset, 16, &at)) return *r->error = "resource directory outside the file", 0;
  uint32_t entries = static_cast<uint32_t>(get16(r->file, at + 12)) + get16(r->file, at + 14);
  if (!rva_to_offset(r->pe, r->base + offset, 16 + 8 * entries, &at))
    return *r->error = "resource directory entries outside the file", 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t name_field = get32(r->file, at + 16 + 8 * i);
    uint32_t target = get32(r->file, at + 20 + 8 * i);
    bool is_directory = (target & 0x80000000u) != 0;
    if (level == 0 && !read_name(r, name_field, &path->type)) return 0;
    if (level == 1 && !read_name(r, name_field, &path->name)) return 0;
    if (level == 2) path->language = static_cast<uint16_t>(name_field);
    if (level < 2) {
      if (!is_directory) return *r->error = "resource directory entry at level " + std::to_string(level) + " is not a directory", 0;
      if (!read_directory(r, target & 0x7FFFFFFFu, level + 1, path)) return 0;
      continue;
    }
    if (is_directory) return *r->error = "resource language entry points to a directory", 0;
    uint32_t entry;
    if (!rva_to_offset(r->pe, r->base + target, 16, &entry)) return *r->error = "resource data entry outside the file", 0;
    uint32_t data_rva = get32(r->file, entry), size = get32(r->file, entry + 4);
    uint32_t data;
    if (!rva_to_offset(r->pe, data_rva, size, &data)) return *r->error = "resource data outside the file", 0;
    if (r->out->size() >= max_resources) return *r->error = "too many resources", 0;
    path->codepage = get32(r->file, entry + 8);
    path->data.assign(r->file.begin() + data, r->file.begin() + data + size);
    r->out->push_back(*path);
  }
  return 1;
}

bool name_less(const ResourceName& a, const ResourceName& b) {
  bool a_named = !a.text.empty(), b_named = !b.text.empty();
  if (a_named != b_named) return a_named;  // named entries come first
  if (a_named) return a.text < b.text;
  return a.id < b.id;
}

// The new resource section for a section placed at `va`.
std::vector<uint8_t> build_section(std::vector<Resource> resources, uint32_t va) {
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (!same_resource_name(a.type, b.type)) return name_less(a.type, b.type);
    if (!same_resource_name(a.name, b.name)) return name_less(a.name, b.name);
    return a.language < b.language;
  });
  // Group into the three levels: type -> name -> language (index into resources).
  struct NameGroup { size_t first, count; };
  struct TypeGroup { size_t first; std::vector<NameGroup> names; };
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    if (types.empty() || !same_resource_name(resources[types.back().first].type, resources[i].type))
      types.push_back({i, {}});
    std::vector<NameGroup>& names = types.back().names;
    if (names.empty() || !same_resource_name(resources[names.back().first].name, resources[i].name))
      names.push_back({i, 0});
    names.back().count++;
  }
  auto table_size = [](size_t entries) { return static_cast<uint32_t>(16 + 8 * entries); };
  // Offsets: root, type tables, name tables, strings, data entries, data.
  uint32_t at = table_size(types.size());
  std::vector<uint32_t> type_table(types.size());
  for (size_t t = 0; t < types.size(); ++t) type_table[t] = at, at += table_size(types[t].names.size());
  std::vector<std::vector<uint32_t>> name_table(types.size());
  for (size_t t = 0; t < types.size(); ++t)
    for (const NameGroup& n : types[t].names) name_table[t].push_back(at), at += table_size(n.count);
  std::vector<uint32_t> type_string(types.size(), 0), name_string(resources.size(), 0);
  auto string_size = [](const ResourceName& n) { return static_cast<uint32_t>(2 + 2 * n.text.size()); };
  for (size_t t = 0; t < types.size(); ++t) {
    const ResourceName& type = resources[types[t].first].type;
    if (!type.text.empty()) type_string[t] = at, at += string_size(type);
    for (const NameGroup& n : types[t].names) {
      const ResourceName& name = resources[n.first].name;
      if (!name.text.empty()) name_string[n.first] = at, at += string_size(name);
    }
  }
  at = align_up(at, 4);
  uint32_t entries_at = at;
  at += static_cast<uint32_t>(16 * resources.size());
  std::vector<uint32_t> data_at(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    at = align_up(at, 8);
    data_at[i] = at;
    at += static_cast<uint32_t>(resources[i].data.size());
  }
  std::vector<uint8_t> out(at, 0);

  auto write_table = [&](uint32_t offset, uint16_t named, uint16_t ids) {
    put16(&out, offset + 12, named);
    put16(&out, offset + 14, ids);
  };
  auto write_string = [&](uint32_t offset, const ResourceName& n) {
    put16(&out, offset, static_cast<uint16_t>(n.text.size()));
    for (size_t i = 0; i < n.text.size(); ++i) put16(&out, offset + 2 + 2 * i, static_cast<uint16_t>(n.text[i]));
  };
  auto count_named = [](auto first, auto last, auto get) {
    return static_cast<uint16_t>(std::count_if(first, last, [&](const auto& x) { return !get(x).text.empty(); }));
  };
  uint16_t named_types = count_named(types.begin(), types.end(), [&](const TypeGroup& g) -> const ResourceName& { return resources[g.first].type; });
  write_table(0, named_types, static_cast<uint16_t>(types.size() - named_types));
  for (size_t t = 0; t < types.size(); ++t) {
    const ResourceName& type = resources[types[t].first].type;
    uint32_t entry = 16 + 8 * static_cast<uint32_t>(t);
    if (!type.text.empty()) write_string(type_string[t], type), put32(&out, entry, 0x80000000u | type_string[t]);
    else put32(&out, entry, type.id);
    put32(&out, entry + 4, 0x80000000u | type_table[t]);
    const std::vector<NameGroup>& names = types[t].names;
    uint16_t named = count_named(names.begin(), names.end(), [&](const NameGroup& g) -> const ResourceName& { return resources[g.first].name; });
    write_table(type_table[t], named, static_cast<uint16_t>(names.size() - named));
    for (size_t n = 0; n < names.size(); ++n) {
      const ResourceName& name = resources[names[n].first].name;
      uint32_t name_entry = type_table[t] + 16 + 8 * static_cast<uint32_t>(n);
      if (!name.text.empty()) write_string(name_string[names[n].first], name), put32(&out, name_entry, 0x80000000u | name_string[names[n].first]);
      else put32(&out, name_entry, name.id);
      put32(&out, name_entry + 4, 0x80000000u | name_table[t][n]);
      write_table(name_table[t][n], 0, static_cast<uint16_t>(names[n].count));
      for (size_t l = 0; l < names[n].count; ++l) {
        size_t index = names[n].first + l;
        uint32_t language_entry = name_table[t][n] + 16 + 8 * static_cast<uint32_t>(l);
        uint32_t data_entry = entries_at + 16 * static_cast<uint32_t>(index);
        put32(&out, language_entry, resources[index].language);
        put32(&out, language_entry + 4, data_entry);
        put32(&out, data_entry, va + data_at[index]);
        put32(&out, data_entry + 4, static_cast<uint32_t>(resources[index].data.size()));
        put32(&out, data_entry + 8, resources[index].codepage);
        std::copy(resources[index].data.begin(), resources[index].data.end(), out.begin() + data_at[index]);
      }
    }
  }
  return out;
}

}  // namespace

ResourceName resource_id(uint16_t id) { return ResourceName{id, {}}; }

ResourceName resource_string(const std::string& ascii) {
  ResourceName name{0, {}};
  for (char c : ascii) name.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return name;
}

std::string resource_name_text(const ResourceName& name) {
  if (name.text.empty()) return std::to_string(name.id);
  std::string out;
  for (char16_t c : name.text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

bool same_resource_name(const ResourceName& a, const ResourceName& b) {
  return a.text == b.text && (!a.text.empty() || a.id == b.id);
}

int read_pe_resources(const std::vector<uint8_t>& file, std::vector<Resource>* out, std::string* error) {
  out->clear();
  PeLayout pe;
  if (!parse_layout(file, &pe, error)) return 0;
  if (pe.directory_count <= resource_directory_index) return 1;
  uint32_t rva = get32(file, directory_offset(pe, resource_directory_index));
  uint32_t size = get32(file, directory_offset(pe, resource_directory_index) + 4);
  if (rva == 0 || size == 0) return 1;
  DirectoryReader reader{file, pe, rva, out, error};
  Resource path{};
  return read_directory(&reader, 0, 0, &path);
}

void merge_resources(std::vector<Resource>* into, const std::vector<Resource>& add) {
  for (const Resource& r : add) {
    auto same = std::find_if(into->begin(), into->end(), [&](const Resource& e) {
      return same_resource_name(e.type, r.type) && same_resource_name(e.name, r.name) && e.language == r.language;
    });
    if (same != into->end()) *same = r;
    else into->push_back(r);
  }
}

const Resource* find_resource(const std::vector<Resource>& resources, const ResourceName& type,
                              const ResourceName& name) {
  for (const Resource& r : resources)
    if (same_resource_name(r.type, type) && same_resource_name(r.name, name)) return &r;
  return nullptr;
}

uint32_t pe_checksum(const std::vector<uint8_t>& image, uint32_t checksum_offset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    if (i == checksum_offset || i == checksum_offset + 2) continue;
    uint32_t word = image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

int write_pe_resources(const std::vector<uint8_t>& file, const std::vector<Resource>& resources,
                       std::vector<uint8_t>* out, std::string* error) {
  PeLayout pe;
  if (!parse_layout(file, &pe, error)) return 0;
  if (pe.directory_count <= security_directory_index) return *error = "too few data directories", 0;
  if (pe.sections.empty()) return *error = "no sections", 0;

  uint32_t raw_end = 0, va_end = 0;
  size_t last_va = 0;
  for (size_t i = 0; i < pe.sections.size(); ++i) {
    const Section& s = pe.sections[i];
    if (s.raw_size) raw_end = std::max(raw_end, s.raw_pointer + s.raw_size);
    uint32_t end = s.va + std::max(s.virtual_size, s.raw_size);
    if (end >= va_end) va_end = end, last_va = i;
  }
  raw_end = std::max(raw_end, pe.size_of_headers);
  if (raw_end > file.size()) return *error = "headers run past the end of the file", 0;

  // The data after the last section, less a signature (which the change breaks).
  uint32_t overlay_end = static_cast<uint32_t>(file.size());
  uint32_t security = directory_offset(pe, security_directory_index);
  uint32_t signature_at = get32(file, security);
  if (get32(file, security + 4) != 0 && signature_at >= raw_end && signature_at < overlay_end) overlay_end = signature_at;

  uint32_t resource_rva = get32(file, directory_offset(pe, resource_directory_index));
  const Section& last = pe.sections[last_va];
  bool in_place = resource_rva != 0 && resource_rva >= last.va && resource_rva < va_end && last.raw_size != 0 &&
                  last.raw_pointer + last.raw_size == raw_end;
  // The section's data starts on a page boundary in the file, so that a
  // loader can map the payload's pages from the file instead of reading all
  // of them into private memory at start-up (Wine does the latter for a
  // section whose file offset is not page-aligned).
  const uint32_t data_alignment = std::max(pe.file_alignment, page_size);
  uint32_t header, va, raw_pointer, keep;
  if (in_place) {
    header = last.header;
    va = last.va;
    keep = last.raw_pointer;
    raw_pointer = align_up(last.raw_pointer, data_alignment);
  } else {
    header = pe.section_table + static_cast<uint32_t>(pe.sections.size()) * section_header_size;
    uint32_t first_raw = pe.size_of_headers;
    for (const Section& s : pe.sections)
      if (s.raw_size) first_raw = std::min(first_raw, s.raw_pointer);
    if (header + section_header_size > first_raw)
      return *error = "no room in the headers for another section header", 0;
    va = align_up(va_end, pe.section_alignment);
    keep = raw_end;
    raw_pointer = align_up(raw_end, data_alignment);
  }
  std::vector<uint8_t> section = build_section(resources, va);
  uint32_t raw_size = align_up(static_cast<uint32_t>(section.size()), pe.file_alignment);

  out->assign(file.begin(), file.begin() + keep);
  out->resize(raw_pointer, 0);
  out->insert(out->end(), section.begin(), section.end());
  out->resize(raw_pointer + raw_size, 0);
  uint32_t overlay_start = static_cast<uint32_t>(out->size());
  out->insert(out->end(), file.begin() + raw_end, file.begin() + overlay_end);

  static const uint8_t name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::memcpy(out->data() + header, name, 8);
  put32(out, header + 8, static_cast<uint32_t>(section.size()));
  put32(out, header + 12, va);
  put32(out, header + 16, raw_size);
  put32(out, header + 20, raw_pointer);
  std::memset(out->data() + header + 24, 0, 12);
  put32(out, header + 36, 0x40000040u);  // initialized data, readable
  if (!in_place) put16(out, pe.coff + 2, static_cast<uint16_t>(pe.sections.size() + 1));

  // A symbol table behind the sections moves with the rest of that data.
  uint32_t symbols = get32(file, pe.coff + 8);
  if (symbols != 0) {
    bool moved = symbols >= raw_end && symbols < overlay_end;
    put32(out, pe.coff + 8, moved ? symbols - raw_end + overlay_start : 0);
    if (!moved) put32(out, pe.coff + 12, 0);
  }

  put32(out, pe.optional + 56, align_up(va + static_cast<uint32_t>(section.size()), pe.section_alignment));
  put32(out, directory_offset(pe, resource_directory_index), va);
  put32(out, directory_offset(pe, resource_directory_index) + 4, static_cast<uint32_t>(section.size()));
  if (get32(file, security + 4) != 0) {
    put32(out, security, 0);
    put32(out, security + 4, 0);
  }
  put32(out, pe.optional + 64, pe_checksum(*out, pe.optional + 64));
  return 1;
}
