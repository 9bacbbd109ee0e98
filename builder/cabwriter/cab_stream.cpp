#include "builder/cabwriter/cab_stream.h"

#include <algorithm>
#include <cstring>

#include "builder/byte_append.h"
#include "builder/cabwriter/folder_codec.h"
#include "cabinet/cabinet_reader.h"

namespace {

constexpr uint64_t max_folder_bytes = 0x7FFF8000u;  // what a folder's offsets address
constexpr size_t read_chunk = size_t(1) << 20;      // one read from the files at a time

int copy_out(std::FILE* to, const uint8_t* bytes, size_t count) {
  return count == 0 || std::fwrite(bytes, 1, count, to) == count;
}

// The folder's bytes read across its entries through one buffer.
struct FolderInput {
  const EntryReader* read;
  const std::vector<StreamEntry>* entries;
  size_t entry;        // the entry being read
  uint64_t offset;     // in that entry
  size_t last;         // one past the folder's entries
  std::vector<uint8_t> buffer;
  size_t at = 0, filled = 0;

  int refill() {
    filled = at = 0;
    while (filled < buffer.size() && entry < last) {
      const StreamEntry& e = (*entries)[entry];
      size_t n = size_t(std::min<uint64_t>(buffer.size() - filled, e.size - offset));
      if (n > 0 && !(*read)(entry, offset, buffer.data() + filled, n)) return 0;
      filled += n;
      offset += n;
      if (offset == e.size) ++entry, offset = 0;
    }
    return 1;
  }

  int take(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at == filled && (!refill() || filled == 0)) return 0;
      size_t n = std::min(count, filled - at);
      std::memcpy(out, buffer.data() + at, n);
      out += n, at += n, count -= n;
    }
    return 1;
  }
};

// Where the folders stand: their entries, sizes, and what was written.
struct Layout {
  std::vector<size_t> first_entry;    // by folder, and one past the last
  std::vector<uint64_t> folder_size;  // uncompressed
  std::vector<uint64_t> offsets;      // of each folder's first data block
  std::vector<uint32_t> blocks;       // data blocks of each folder
};

// One CFDATA record, checksum included.
int write_record(std::FILE* out, const CabBlock& block) {
  uint8_t header[8];
  write_le16(header + 4, uint16_t(block.bytes.size()));
  write_le16(header + 6, uint16_t(block.uncompressed));
  uint32_t sum = cabinet::cabinet_checksum(block.bytes.data(), uint32_t(block.bytes.size()), 0);
  write_le32(header, cabinet::cabinet_checksum(header + 4, 4, sum));
  return copy_out(out, header, sizeof header) && copy_out(out, block.bytes.data(), block.bytes.size());
}

void put_text(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

// Header, folder entries (data offsets and block counts patched once the
// blocks are written) and file entries.
std::vector<uint8_t> cabinet_head(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries,
                                  const Layout& layout, uint16_t set_id, uint64_t size) {
  std::vector<uint8_t> h;
  size_t names = 0;
  for (const StreamEntry& e : entries) names += e.name.size() + 1;
  h.reserve(36 + 8 * folders.size() + 16 * entries.size() + names);
  h.insert(h.end(), {'M', 'S', 'C', 'F'});
  uint32_t files_at = uint32_t(36 + 8 * folders.size());
  append_le32(&h, 0);
  append_le32(&h, uint32_t(size));
  append_le32(&h, 0);
  append_le32(&h, files_at);
  append_le32(&h, 0);
  h.push_back(3);
  h.push_back(1);
  append_le16(&h, uint16_t(folders.size()));
  append_le16(&h, uint16_t(entries.size()));
  append_le16(&h, 0);  // flags: no set, no reserve
  append_le16(&h, set_id);
  append_le16(&h, 0);
  for (size_t k = 0; k < folders.size(); ++k) {
    append_le32(&h, uint32_t(layout.offsets[k]));
    append_le16(&h, uint16_t(layout.blocks[k]));
    append_le16(&h, cab_type_word(folders[k]));
  }
  uint64_t in_folder = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const StreamEntry& e = entries[i];
    if (i > 0 && entries[i - 1].folder != e.folder) in_folder = 0;
    append_le32(&h, uint32_t(e.size));
    append_le32(&h, uint32_t(in_folder));
    append_le16(&h, e.folder);
    append_le16(&h, e.date);
    append_le16(&h, e.time);
    append_le16(&h, e.attributes);
    put_text(&h, e.name);
    in_folder += e.size;
  }
  return h;
}

int check_entries(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries, Layout* job,
                  std::string* error) {
  if (folders.empty() || folders.size() > 0xFFFC || entries.size() > 0xFFFF)
    return *error = "a cabinet holds 1 to 65532 folders and at most 65535 files", 0;
  job->first_entry.assign(folders.size() + 1, entries.size());
  job->folder_size.assign(folders.size(), 0);
  for (size_t i = entries.size(); i-- > 0;) {
    const StreamEntry& e = entries[i];
    if (e.folder >= folders.size() || (i + 1 < entries.size() && entries[i + 1].folder < e.folder))
      return *error = "file entries must go folder by folder", 0;
    if (e.name.empty() || e.name.size() > 255 || e.name.find('\0') != std::string::npos)
      return *error = "file name must be 1-255 bytes without NUL", 0;
    job->first_entry[e.folder] = i;
    job->folder_size[e.folder] += e.size;
    if (job->folder_size[e.folder] > max_folder_bytes)
      return *error = "folder holds more than a cabinet folder can address (file '" + e.name + "')", 0;
  }
  for (size_t k = folders.size(); k-- > 0;)
    if (job->first_entry[k] > job->first_entry[k + 1]) job->first_entry[k] = job->first_entry[k + 1];
  return 1;
}

}  // namespace

int cab_write_stream(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries,
                     const EntryReader& read, const StreamOptions& options, std::FILE* out, uint64_t* size,
                     std::string* error) {
  Layout layout;
  if (!check_entries(folders, entries, &layout, error)) return 0;
  layout.offsets.assign(folders.size(), 0);
  layout.blocks.assign(folders.size(), 0);
  const std::vector<uint8_t> head = cabinet_head(folders, entries, layout, options.set_id, 0);
  if (!copy_out(out, head.data(), head.size())) return *error = "cannot write the cabinet", 0;
  uint64_t at = head.size(), done = 0;
  for (size_t k = 0; k < folders.size(); ++k) {
    layout.offsets[k] = at;
    FolderInput input{&read, &entries, layout.first_entry[k], 0, layout.first_entry[k + 1],
                      std::vector<uint8_t>(size_t(std::min<uint64_t>(read_chunk, std::max<uint64_t>(1, layout.folder_size[k]))))};
    int write_failed = 0;
    auto sink = [&](CabBlock&& block) {
      if (!write_record(out, block)) return write_failed = 1, 0;
      at += 8 + block.bytes.size();
      ++layout.blocks[k];
      done += block.uncompressed;
      if (options.progress) options.progress(done);
      return 1;
    };
    if (!compress_folder_stream(folders[k], layout.folder_size[k],
                                [&](uint8_t* buffer, size_t count) { return input.take(buffer, count); }, sink, error,
                                options.threads))
      return write_failed ? (*error = "cannot write the cabinet", 0) : 0;
    if (at > 0xFFFFFFFFu) return *error = "the cabinet would pass the format's 4 GB", 0;
  }
  const std::vector<uint8_t> patched = cabinet_head(folders, entries, layout, options.set_id, at);
  if (std::fflush(out) != 0 || std::fseek(out, 0, SEEK_SET) != 0 || !copy_out(out, patched.data(), patched.size()) ||
      std::fflush(out) != 0 || std::fseek(out, 0, SEEK_END) != 0)
    return *error = "cannot write the cabinet", 0;
  *size = at;
  return 1;
}
