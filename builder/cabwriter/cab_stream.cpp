#include "builder/cabwriter/cab_stream.h"

#include <algorithm>

int seek_to(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

namespace {

// A count of 0 succeeds without touching `bytes`, which may be null for an empty vector.
int copy_out(std::FILE* to, const uint8_t* bytes, size_t count) {
  return count == 0 || std::fwrite(bytes, 1, count, to) == count;
}

// One cabinet: the data goes straight into the file behind the room its
// head takes; the head is written over that room at the end.
class DirectFile : public CabinetStore {
 public:
  DirectFile(std::FILE* out, uint64_t max_size) : out_(out), max_size_(max_size) {}
  void expect_head(uint64_t head) override { head_ = head; }
  int write(uint64_t at, const uint8_t* bytes, size_t count) override {
    // Needs head_ from expect_head first. Exactly max_size is still accepted: with head_ 100, at 0
    // and max_size 150, 50 bytes fit and 51 set `passed`, which tells this refusal from an I/O
    // error.
    if (max_size_ != 0 && head_ + at + count > max_size_) return passed = 1, 0;
    // position_ mirrors the file position, so back-to-back records need no seek; the first write
    // seeks over the head's room.
    if (head_ + at != position_ && !seek_to(out_, head_ + at)) return 0;
    position_ = head_ + at + count;
    return copy_out(out_, bytes, count);
  }
  int close(const std::string&, const std::string&, const std::vector<uint8_t>& head, uint64_t data_size) override {
    // A head of another length would overlap the data or leave a gap, so it is refused.
    if (head.size() != head_ || std::fflush(out_) != 0 || !seek_to(out_, 0) ||
        !copy_out(out_, head.data(), head.size()) || std::fflush(out_) != 0 || std::fseek(out_, 0, SEEK_END) != 0)
      return 0;
    size = head_ + data_size;
    return 1;
  }
  uint64_t size = 0;
  int passed = 0;  // 1 when the cabinet passed max_size

 private:
  std::FILE* out_;
  uint64_t max_size_;
  uint64_t head_ = 0;
  uint64_t position_ = 0;
};

// The cabinets of a set, each written out when it is full: its head, then
// its data from the spill file.
class SetFiles : public CabinetStore {
 public:
  SetFiles(const std::string& folder, const std::string& suffix) : folder_(folder), suffix_(suffix) {}
  ~SetFiles() override {
    if (spill_ != nullptr) std::fclose(spill_);
    std::remove(spill_path().c_str());
  }
  int open() {
    spill_ = std::fopen(spill_path().c_str(), "w+b");
    return spill_ != nullptr;
  }
  int write(uint64_t at, const uint8_t* bytes, size_t count) override {
    if (at != position_ && !seek_to(spill_, at)) return 0;
    position_ = at + count;
    return copy_out(spill_, bytes, count);
  }
  int close(const std::string& name, const std::string&, const std::vector<uint8_t>& head,
            uint64_t data_size) override {
    // Recorded before opening, so remove_written also covers a cabinet that fails halfway.
    written.push_back(folder_ + "/" + name + suffix_);
    names.push_back(name);
    std::FILE* out = std::fopen(written.back().c_str(), "wb");
    int ok = out != nullptr && copy_out(out, head.data(), head.size()) && std::fflush(spill_) == 0 &&
             seek_to(spill_, 0);
    std::vector<uint8_t> buffer(size_t(1) << 20);
    // Copies data_size bytes and no more, as the spill file may still hold the tail of a longer
    // earlier cabinet. 2.5 MiB takes reads of 1, 1 and 0.5 MiB.
    for (uint64_t left = data_size; ok && left > 0;) {
      size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
      ok = std::fread(buffer.data(), 1, n, spill_) == n && copy_out(out, buffer.data(), n);
      left -= n;
    }
    // The next cabinet writes from 0 again; the mismatch forces the seek stdio requires between
    // reading and writing one stream.
    position_ = data_size;
    if (out != nullptr && std::fclose(out) != 0) ok = 0;
    return ok;
  }
  void remove_written() {
    for (const std::string& path : written) std::remove(path.c_str());
  }
  std::vector<std::string> names;
  std::vector<std::string> written;  // paths, with the suffix

 private:
  std::string spill_path() const { return folder_ + "/spill" + suffix_; }
  std::string folder_, suffix_;
  std::FILE* spill_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace

int cab_write_stream(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
                     const EntryReader& read, const StreamOptions& options, std::FILE* out, uint64_t* size,
                     std::string* error) {
  CabOptions cab;
  cab.set_id = options.set_id;
  cab.threads = options.threads;
  cab.progress = options.progress;
  DirectFile store(out, options.max_size);
  if (!cab_write(folders, entries, read, cab, &store, error)) {
    if (!store.passed) return 0;
    *error = "the cabinet passes " + std::to_string(options.max_size) + " bytes";
    return -1;
  }
  *size = store.size;
  return 1;
}

int cab_write_set_files(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
                        const EntryReader& read, const CabOptions& options, const std::string& folder,
                        const std::string& temp_suffix, std::vector<std::string>* names, std::string* error) {
  SetFiles store(folder, temp_suffix);
  if (!store.open()) return *error = "cannot write in " + folder, 0;
  if (!cab_write(folders, entries, read, options, &store, error)) {
    store.remove_written();
    return 0;
  }
  *names = store.names;
  return 1;
}
