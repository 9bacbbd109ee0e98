// Test helpers for the Quantum decoder: a small walker that
// feeds one folder's data blocks of a cabinet image to a codec, and the
// deterministic text the hand-made fixtures are made from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/byte_order.h"
#include "cabinet/codec.h"

namespace quantum_test {

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Fields of an image that may be cut short: 0 past its end.
inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? read_le16(b.data() + at) : 0; }
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? read_le32(b.data() + at) : 0; }

struct CabFile {
  std::string name;
  uint32_t size;
  uint32_t offset;
  uint32_t folder;
};

struct CabFolder {
  uint32_t first_block;  // file offset of the first CFDATA
  uint32_t blocks;
  uint16_t type_word;
};

struct CabImage {
  std::vector<CabFolder> folders;
  std::vector<CabFile> files;
  uint32_t data_reserve;
};

// Parses the header, folder and file entries of a single cabinet image.
// 0 when the image is too damaged to walk.
inline int parse_cab(const std::vector<uint8_t>& b, CabImage* image) {
  if (b.size() < 36 || std::memcmp(b.data(), "MSCF", 4) != 0) return 0;
  const uint32_t files_at = le32(b, 16);
  const uint32_t folders = le16(b, 26), files = le16(b, 28), flags = le16(b, 30);
  size_t at = 36;
  uint32_t folder_reserve = 0;
  image->data_reserve = 0;
  if (flags & 4) {
    at += 4 + le16(b, 36);
    folder_reserve = b.size() > 38 ? b[38] : 0;
    image->data_reserve = b.size() > 39 ? b[39] : 0;
  }
  for (uint32_t link = 0; link < 2; ++link) {
    if (!(flags & (1u << link))) continue;
    for (int text = 0; text < 2; ++text) {
      while (at < b.size() && b[at] != 0) ++at;
      ++at;
    }
  }
  for (uint32_t i = 0; i < folders; ++i, at += 8 + folder_reserve) {
    if (at + 8 > b.size()) return 0;
    image->folders.push_back({le32(b, at), le16(b, at + 4), static_cast<uint16_t>(le16(b, at + 6))});
  }
  at = files_at;
  for (uint32_t i = 0; i < files; ++i) {
    if (at + 16 > b.size()) return 0;
    CabFile file{"", le32(b, at), le32(b, at + 4), le16(b, at + 8)};
    at += 16;
    while (at < b.size() && b[at] != 0) file.name += static_cast<char>(b[at++]);
    ++at;
    image->files.push_back(file);
  }
  return 1;
}

// Decodes every data block of one folder through the codec, as the reader
// will: one create and reset, one decode per block. Returns the first
// non-zero codec result (or -1 for a block that overruns the image, or a
// frame size other than the block's cbUncomp); 0 when all blocks decoded.
inline int decode_folder(const std::vector<uint8_t>& b, const CabImage& image, uint32_t folder,
                         const CodecOps& codec, const CabinetCallbacks* callbacks,
                         std::vector<uint8_t>* out) {
  const CabFolder& f = image.folders.at(folder);
  void* instance = nullptr;
  int result = codec.create(f.type_word, callbacks, &instance);
  if (result != codec_ok) return result;
  codec.reset(instance);
  size_t at = f.first_block;
  std::vector<uint8_t> frame(codec_max_frame + 1);
  for (uint32_t i = 0; i < f.blocks && result == codec_ok; ++i) {
    const uint32_t packed = le16(b, at + 4), unpacked = le16(b, at + 6);
    at += 8 + image.data_reserve;
    if (at + packed > b.size()) {
      result = -1;
      break;
    }
    uint32_t produced = 0;
    result = codec.decode(instance, b.data() + at, packed, frame.data(), unpacked, &produced);
    if (result == codec_ok && produced != unpacked) result = -1;
    if (result == codec_ok) out->insert(out->end(), frame.data(), frame.data() + produced);
    at += packed;
  }
  codec.release(instance);
  return result;
}

// Text from a small vocabulary with a few stray bytes: compresses well, uses
// every selector, and stays the same on every platform.
inline std::vector<uint8_t> word_text(size_t length, uint32_t seed) {
  static const char* const words[] = {
      "cabinet", "folder", "quantum", "window", "frame", "model", "symbol", "the", "of", "and",
      "a", "to", "in", "setup", "payload", "decoder", "history", "match", "literal", "rescale",
      "order", "page", "spill", "file", "stream", "arithmetic", "range", "code", "low", "high"};
  std::vector<uint8_t> text;
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  while (text.size() < length) {
    const uint32_t pick = next();
    if (pick % 97 == 0) {
      text.push_back(static_cast<uint8_t>(next()));
      continue;
    }
    const char* w = words[pick % (sizeof words / sizeof words[0])];
    text.insert(text.end(), w, w + std::strlen(w));
    text.push_back(pick % 11 == 0 ? '\n' : pick % 7 == 0 ? ',' : ' ');
  }
  text.resize(length);
  return text;
}

}  // namespace quantum_test

namespace quantum_test {

// Memory and file callbacks for spill-file runs: the window allocation can be
// refused, page allocations rationed, and the spill file lives in memory.
// The callbacks' context is the rig.
struct SpillRig {
  uint32_t refuse_from = 0xFFFFFFFF;  // alloc refuses blocks of this size and more
  int pages_allowed = -1;             // 4096-byte allocations left; -1 unlimited
  int refuse_open = 0;
  int fail_reads = 0;  // reads fail once set
  std::vector<uint8_t> file;
  size_t position = 0;
  int opens = 0;
  std::string opened_name;
  uint32_t opened_size = 0;
  int opened_flags = 0;
  int opened_mode = 0;
  int closes = 0;
  int reads = 0;
  int writes = 0;
  int64_t live_blocks = 0;
  CabinetCallbacks callbacks;

  SpillRig();
  SpillRig(const SpillRig&) = delete;
  // Back to the state of a new rig.
  void reset();
  SpillRig& operator=(const SpillRig&) = delete;
};

constexpr int spill_handle = 7;

inline SpillRig& rig_of(void* context) { return *static_cast<SpillRig*>(context); }

inline void* rig_alloc(void* context, uint32_t bytes) {
  SpillRig& rig = rig_of(context);
  if (bytes >= rig.refuse_from) return nullptr;
  if (bytes == 4096 && rig.pages_allowed >= 0) {
    if (rig.pages_allowed == 0) return nullptr;
    --rig.pages_allowed;
  }
  ++rig.live_blocks;
  return std::malloc(bytes);
}
inline void rig_free(void* context, void* block) {
  if (block != nullptr) --rig_of(context).live_blocks;
  std::free(block);
}
inline int rig_open(void* context, const char* path, int flags, int mode) {
  SpillRig& rig = rig_of(context);
  ++rig.opens;
  rig.opened_name = path;
  std::memcpy(&rig.opened_size, path + std::strlen(path) + 1, sizeof rig.opened_size);
  rig.opened_flags = flags;
  rig.opened_mode = mode;
  if (rig.refuse_open) return -1;
  rig.file.clear();
  rig.position = 0;
  return spill_handle;
}
inline int32_t rig_read(void* context, int handle, void* buffer, uint32_t count) {
  SpillRig& rig = rig_of(context);
  if (handle != spill_handle || rig.fail_reads) return -1;
  ++rig.reads;
  size_t n = rig.position < rig.file.size() ? rig.file.size() - rig.position : 0;
  if (n > count) n = count;
  std::memcpy(buffer, rig.file.data() + rig.position, n);
  rig.position += n;
  return static_cast<int32_t>(n);
}
inline int32_t rig_write(void* context, int handle, const void* buffer, uint32_t count) {
  SpillRig& rig = rig_of(context);
  if (handle != spill_handle) return -1;
  ++rig.writes;
  if (rig.file.size() < rig.position + count) rig.file.resize(rig.position + count);
  std::memcpy(rig.file.data() + rig.position, buffer, count);
  rig.position += count;
  return static_cast<int32_t>(count);
}
inline int rig_close(void* context, int handle) {
  if (handle != spill_handle) return -1;
  ++rig_of(context).closes;
  return 0;
}
inline int32_t rig_seek(void* context, int handle, int32_t offset, int origin) {
  SpillRig& rig = rig_of(context);
  if (handle != spill_handle) return -1;
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(rig.position)
                                                : static_cast<int64_t>(rig.file.size());
  if (base + offset < 0) return -1;
  rig.position = static_cast<size_t>(base + offset);
  return static_cast<int32_t>(rig.position);
}

inline SpillRig::SpillRig()
    : callbacks{this, rig_alloc, rig_free, rig_open, rig_read, rig_write, rig_close, rig_seek} {}

inline void SpillRig::reset() {
  refuse_from = 0xFFFFFFFF;
  pages_allowed = -1;
  refuse_open = 0;
  fail_reads = 0;
  file.clear();
  position = 0;
  opens = 0;
  opened_name.clear();
  opened_size = 0;
  opened_flags = 0;
  opened_mode = 0;
  closes = 0;
  reads = 0;
  writes = 0;
  live_blocks = 0;
}

}  // namespace quantum_test
