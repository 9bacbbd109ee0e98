/*
 * Builds cabinet files in memory in two steps, a plan and then its bytes. stored_set() lays the
 * input files end to end as one stream and maps ranges of it to cabinets, folders, blocks and
 * entries; stored_cabinet() asks it for a set of one. serialize() turns one plan into bytes,
 * appending records in order and filling in offsets once the position they name is known. It does
 * not check the plan, so a changed field goes out as it is.
 */
#include "test_cabinet.h"

#include <algorithm>
#include <map>

#include "cabinet/cabinet_reader.h"
#include "tests/portable/le_bytes.h"

namespace {

using le_bytes::set16;
using le_bytes::set32;

// Returns an index, not a pointer: later growth may move the storage, while the positions kept in
// folder_at stay valid.
size_t grow(std::vector<uint8_t>& out, size_t bytes) {
  size_t at = out.size();
  out.resize(at + bytes);
  return at;
}

void put_text(std::vector<uint8_t>& out, const std::string& text, bool terminated = true) {
  out.insert(out.end(), text.begin(), text.end());
  if (terminated) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> test_bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // The added 1 starts seed 0 from state 1; from state 0 the shifts below would yield only zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

std::vector<uint8_t> serialize(const TestCabinet& cab) {
  std::vector<uint8_t> out(36, 0);
  out[0] = 'M', out[1] = 'S', out[2] = 'C', out[3] = 'F';
  uint16_t flags = (cab.has_previous ? 1 : 0) | (cab.has_next ? 2 : 0) | (cab.reserve_flag ? 4 : 0);
  set16(out, 24, cab.version);
  set16(out, 26, cab.folder_count >= 0 ? static_cast<uint32_t>(cab.folder_count)
                                       : static_cast<uint32_t>(cab.folders.size()));
  set16(out, 28, static_cast<uint32_t>(cab.entries.size()));
  set16(out, 30, flags);
  set16(out, 32, cab.set_id);
  set16(out, 34, cab.index);
  if (cab.reserve_flag) {
    size_t at = grow(out, 4);
    set16(out, at, cab.cabinet_reserve);
    out[at + 2] = cab.folder_reserve;
    out[at + 3] = cab.data_reserve;
    for (uint16_t i = 0; i < cab.cabinet_reserve; ++i) out.push_back(static_cast<uint8_t>(0xC0 + i));
  }
  if (cab.has_previous) {
    put_text(out, cab.previous_cabinet);
    put_text(out, cab.previous_disk);
  }
  if (cab.has_next) {
    put_text(out, cab.next_cabinet);
    put_text(out, cab.next_disk);
  }
  uint32_t folder_size = 8u + (cab.reserve_flag ? cab.folder_reserve : 0);
  uint32_t data_reserve = cab.reserve_flag ? cab.data_reserve : 0;
  // Folder records precede the data they point to, so their positions are kept and the last loop
  // fills in offset, block count and type.
  std::vector<size_t> folder_at;
  for (size_t f = 0; f < cab.folders.size(); ++f) {
    folder_at.push_back(grow(out, folder_size));
    for (uint32_t i = 8; i < folder_size; ++i) out[folder_at.back() + i] = static_cast<uint8_t>(0xF0 + f);
  }
  // The folder records end here, where the first entry will go. An override changes this field but
  // does not move the entries.
  set32(out, 16, cab.files_offset >= 0 ? static_cast<uint32_t>(cab.files_offset)
                                       : static_cast<uint32_t>(out.size()));
  for (const TestEntry& e : cab.entries) {
    size_t at = grow(out, 16);
    set32(out, at, e.size);
    set32(out, at + 4, e.offset);
    set16(out, at + 8, e.folder);
    set16(out, at + 10, e.date);
    set16(out, at + 12, e.time);
    set16(out, at + 14, e.attributes);
    put_text(out, e.name, e.terminated);
  }
  for (size_t f = 0; f < cab.folders.size(); ++f) {
    const TestFolder& folder = cab.folders[f];
    set32(out, folder_at[f], static_cast<uint32_t>(out.size()));
    set16(out, folder_at[f] + 4, folder.block_count >= 0 ? static_cast<uint32_t>(folder.block_count)
                                                         : static_cast<uint32_t>(folder.blocks.size()));
    set16(out, folder_at[f] + 6, folder.type);
    for (const TestBlock& block : folder.blocks) {
      size_t at = grow(out, 8 + data_reserve);
      set16(out, at + 4, static_cast<uint32_t>(block.data.size()));
      set16(out, at + 6, block.uncompressed);
      for (uint32_t i = 0; i < data_reserve; ++i) out[at + 8 + i] = static_cast<uint8_t>(0xD0 + i);
      out.insert(out.end(), block.data.begin(), block.data.end());
      // The data's sum seeds a second pass over the two size fields and the reserve, which must
      // therefore be filled in before this point.
      uint32_t sum = cabinet::cabinet_checksum(block.data.data(), static_cast<uint32_t>(block.data.size()), 0);
      sum = cabinet::cabinet_checksum(out.data() + at + 4, 4 + data_reserve, sum);
      // Flipping the low bit of 1 would give 0, the format's mark for a block without a checksum,
      // so 1 becomes 2 instead.
      if (cab.checksum == Checksum::wrong) sum = sum == 1 ? 2 : sum ^ 1;
      if (cab.checksum == Checksum::zero) sum = 0;
      set32(out, at, sum);
    }
  }
  set32(out, 8, static_cast<uint32_t>(out.size()));
  return out;
}

TestCabinet stored_cabinet(const std::vector<TestFile>& files, uint32_t block_size) {
  std::vector<TestCabinet> set = stored_set(files, {"single.cab"}, block_size, 0xFFFFFFFFu, false);
  return set[0];
}

std::vector<TestCabinet> stored_set(const std::vector<TestFile>& files,
                                    const std::vector<std::string>& names, uint32_t block_size,
                                    uint32_t cabinet_bytes, bool split_blocks) {
  // The files laid end to end form one stream; cabinet k holds its bytes
  // [k * cabinet_bytes, (k + 1) * cabinet_bytes).
  uint64_t total = 0;
  for (const TestFile& f : files) total += f.data.size();
  uint64_t count = std::max<uint64_t>(1, (total + cabinet_bytes - 1) / cabinet_bytes);
  if (count > names.size()) count = names.size();
  // The clamp puts the rest into the last cabinet when names run out. It also places an empty file
  // at the stream's end: with 200 bytes and cuts every 100, position 200 belongs to cabinet 1, not
  // 2.
  auto cab_of = [&](uint64_t p) { return static_cast<size_t>(std::min<uint64_t>(p / cabinet_bytes, count - 1)); };
  std::vector<TestCabinet> cabs(count);
  for (size_t k = 0; k < count; ++k) {
    cabs[k].index = static_cast<uint16_t>(k);
    if (k > 0) {
      cabs[k].has_previous = true;
      cabs[k].previous_cabinet = names[k - 1];
      cabs[k].previous_disk = "disk " + std::to_string(k);
    }
    if (k + 1 < count) {
      cabs[k].has_next = true;
      cabs[k].next_cabinet = names[k + 1];
      cabs[k].next_disk = "disk " + std::to_string(k + 2);
    }
  }

  // Folders: a new one wherever the previous one has reached a cut.
  struct Range { uint64_t begin, end; };
  std::vector<Range> folders;
  std::vector<size_t> folder_of(files.size());
  std::vector<uint64_t> start_of(files.size());
  uint64_t p = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    bool at_cut = p > 0 && p % cabinet_bytes == 0;
    // With cuts every 100 and files of 60, 80 and 30 bytes, the second starts in cabinet 0 and
    // joins the first folder. The third starts at 140 in cabinet 1, while that folder began in
    // cabinet 0, so it opens a new one.
    if (folders.empty() || at_cut || cab_of(folders.back().begin) != cab_of(p)) folders.push_back({p, p});
    folder_of[i] = folders.size() - 1;
    start_of[i] = p;
    p += files[i].data.size();
    folders.back().end = p;
  }

  // Blocks, cut at the block grid and at the cabinet cuts.
  std::vector<uint8_t> stream;
  for (const TestFile& f : files) stream.insert(stream.end(), f.data.begin(), f.data.end());
  std::vector<std::map<size_t, uint16_t>> local(folders.size());  // cabinet -> folder index there
  auto local_folder = [&](size_t g, size_t k) {
    auto it = local[g].find(k);
    if (it != local[g].end()) return it->second;
    uint16_t index = static_cast<uint16_t>(cabs[k].folders.size());
    cabs[k].folders.push_back(TestFolder{});
    local[g][k] = index;
    return index;
  };
  for (size_t g = 0; g < folders.size(); ++g) {
    uint64_t pos = folders[g].begin;
    // Registered before the loop so that a folder of empty files still exists in its cabinet,
    // without blocks.
    local_folder(g, cab_of(pos));
    while (pos < folders[g].end) {
      uint64_t next_cut = (pos / cabinet_bytes + 1) * cabinet_bytes;
      uint64_t end = std::min<uint64_t>(pos + block_size, folders[g].end);
      if (!split_blocks) end = std::min(end, next_cut);
      // With cuts every 100 and blocks of 32, a split block from 96 to 128 becomes 4 bytes with
      // uncompressed 0, then 28 bytes with uncompressed 32, the whole block's size. Without
      // split_blocks, end is already 100 and there is one part.
      for (uint64_t part = pos; part < end;) {
        uint64_t part_end = std::min(end, (part / cabinet_bytes + 1) * cabinet_bytes);
        TestBlock block;
        block.data.assign(stream.begin() + static_cast<long>(part), stream.begin() + static_cast<long>(part_end));
        block.uncompressed = part_end == end ? static_cast<uint16_t>(end - pos) : 0;
        size_t k = cab_of(part);
        cabs[k].folders[local_folder(g, k)].blocks.push_back(block);
        part = part_end;
      }
      pos = end;
    }
  }

  // File entries, with the continuation codes where a file crosses a cut.
  for (size_t i = 0; i < files.size(); ++i) {
    uint64_t size = files[i].data.size();
    size_t first = cab_of(start_of[i]);
    // Looks up the last byte, not the end: 40 bytes from 60 with cuts every 100 end at 99 and need
    // no entry in cabinet 1.
    size_t last = size > 0 ? cab_of(start_of[i] + size - 1) : first;
    for (size_t k = first; k <= last; ++k) {
      TestEntry e;
      e.name = files[i].name;
      e.size = static_cast<uint32_t>(size);
      e.offset = static_cast<uint32_t>(start_of[i] - folders[folder_of[i]].begin);
      e.attributes = files[i].attributes;
      bool before = k > first;
      bool after = k < last;
      // A file over bytes 60 to 309 with cuts every 100 gets 0xFFFE in cabinet 0, 0xFFFF in 1 and
      // 2, and 0xFFFD in 3.
      e.folder = before && after ? 0xFFFF : before ? 0xFFFD : after ? 0xFFFE : local_folder(folder_of[i], k);
      cabs[k].entries.push_back(e);
    }
  }
  return cabs;
}
