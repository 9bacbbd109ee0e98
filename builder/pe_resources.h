// Resources of a 32-bit PE file: reading the resource directory, and writing
// a copy of the file whose resource section is rebuilt from a new set of
// resources. The builder puts its cabinets into a copy of the stub with it,
// so no Windows tool is needed at packaging time. Native code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A resource type or name: an integer id, or a string (stored as UTF-16).
struct ResourceName {
  uint16_t id;           // used when text is empty
  std::u16string text;
};

struct Resource {
  ResourceName type;
  ResourceName name;
  uint16_t language;
  uint32_t codepage;
  std::vector<uint8_t> data;
  // A resource too large to hold in memory: `stream_size` bytes read at
  // `stream_offset` through the writer's reader instead of `data`.
  bool streamed = false;
  uint64_t stream_offset = 0;
  uint32_t stream_size = 0;
};

// The size of a resource's data, held or streamed.
uint32_t resource_size(const Resource& r);

ResourceName resource_id(uint16_t id);
ResourceName resource_string(const std::string& ascii);
std::string resource_name_text(const ResourceName& name);  // "10000" or "IDR_EXEDATA"
bool same_resource_name(const ResourceName& a, const ResourceName& b);

// Reads every resource of the file. 1 on success (a file without resources
// gives an empty list); 0 with a message for a file that is not a 32-bit PE
// or whose resource directory is damaged.
int read_pe_resources(const std::vector<uint8_t>& file, std::vector<Resource>* out, std::string* error);

// The file offset and the size in the file of the section that holds the
// resource directory. 0 when the file names no resource section.
int resource_section_span(const std::vector<uint8_t>& file, uint32_t* offset, uint32_t* size);

// Adds each resource of `add` to `into`, replacing one of the same type,
// name and language.
void merge_resources(std::vector<Resource>* into, const std::vector<Resource>& add);

// The first resource of that type and name (any language), or null.
const Resource* find_resource(const std::vector<Resource>& resources, const ResourceName& type,
                              const ResourceName& name);

// Writes a copy of `file` whose resources are exactly `resources`. The
// resource section is rebuilt where it stands, the discardable sections
// after it (the relocation table) moved behind its new end; a file whose
// sections after it cannot move gets a new last section instead. Data after the last section (such as
// a symbol table) is kept behind the new section; a signature is dropped.
// The image size, the resource directory entry and the checksum are updated.
// The same inputs always give the same bytes.
// The section's data starts on a page of the file (so that a loader can map
// a payload's pages) unless `alignment` says only the file's own alignment:
// a program without a payload, rewritten for a small change, stays as small
// as it was.
enum class ResourceAlignment { page, file };
int write_pe_resources(const std::vector<uint8_t>& file, const std::vector<Resource>& resources,
                       std::vector<uint8_t>* out, std::string* error,
                       ResourceAlignment alignment = ResourceAlignment::page);

// The same, written in order to `sink`, the data of streamed resources read
// through `streamed` (`count` bytes at `offset`). The checksum field is
// written as 0: *checksum and *checksum_at say what to patch where.
using ResourceDataReader = std::function<int(uint64_t offset, uint8_t* buffer, size_t count)>;
using FileSink = std::function<int(const uint8_t* bytes, size_t count)>;
int write_pe_resources_stream(const std::vector<uint8_t>& file, const std::vector<Resource>& resources,
                              const ResourceDataReader& streamed, const FileSink& sink, uint32_t* checksum,
                              uint32_t* checksum_at, std::string* error,
                              ResourceAlignment alignment = ResourceAlignment::page);

// The PE checksum of an image (the checksum field itself counted as zero).
uint32_t pe_checksum(const std::vector<uint8_t>& image, uint32_t checksum_offset);
