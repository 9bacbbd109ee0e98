#include "builder/cabwriter/cab_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "builder/byte_append.h"
#include "builder/cabwriter/folder_codec.h"
#include "cabinet/cabinet_reader.h"

namespace {

constexpr uint64_t max_folder_bytes = 0x7FFF8000u;  // what a folder's offsets address
constexpr size_t read_chunk = size_t(1) << 20;      // one read from the files at a time
constexpr size_t spill_threshold = size_t(8) << 20; // data blocks kept in memory per folder

// A folder's compressed data blocks, as CFDATA records ready to write.
struct FolderOutput {
  std::vector<uint8_t> bytes;   // the records not yet spilled
  std::FILE* spill = nullptr;   // the records before those, when they grew large
  std::string spill_path;
  uint64_t size = 0;            // every record's bytes
  uint32_t blocks = 0;
  int done = 0;
  int failed = 0;
  std::string error;
};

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

struct Job {
  const std::vector<CabFolder>* folders;
  const std::vector<StreamEntry>* entries;
  const EntryReader* read;
  const StreamOptions* options;
  std::vector<size_t> first_entry;   // by folder, and one past the last
  std::vector<uint64_t> folder_size; // uncompressed
  std::vector<FolderOutput> outputs;
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0;          // the next folder to compress
  size_t written = 0;       // folders written to the file so far
  int stop = 0;
  std::atomic<uint64_t> done_bytes{0};
};

int add_record(Job* job, size_t k, CabBlock&& block) {
  FolderOutput& out = job->outputs[k];
  size_t at = out.bytes.size();
  append_le32(&out.bytes, 0);
  append_le16(&out.bytes, uint16_t(block.bytes.size()));
  append_le16(&out.bytes, uint16_t(block.uncompressed));
  uint32_t sum = cabinet::cabinet_checksum(block.bytes.data(), uint32_t(block.bytes.size()), 0);
  sum = cabinet::cabinet_checksum(out.bytes.data() + at + 4, 4, sum);
  write_le32(out.bytes.data() + at, sum);
  out.bytes.insert(out.bytes.end(), block.bytes.begin(), block.bytes.end());
  out.size += 8 + block.bytes.size();
  ++out.blocks;
  job->done_bytes += block.uncompressed;
  if (out.bytes.size() < spill_threshold) return 1;
  if (out.spill == nullptr) {
    out.spill_path = job->options->scratch_prefix + ".folder" + std::to_string(k);
    out.spill = std::fopen(out.spill_path.c_str(), "w+b");
    if (out.spill == nullptr) return out.error = "cannot make the scratch file " + out.spill_path, 0;
  }
  if (!copy_out(out.spill, out.bytes.data(), out.bytes.size()))
    return out.error = "cannot write the scratch file " + out.spill_path, 0;
  out.bytes.clear();
  return 1;
}

void compress_one(Job* job, size_t k) {
  FolderOutput& out = job->outputs[k];
  FolderInput input{job->read, job->entries, job->first_entry[k], 0, job->first_entry[k + 1],
                    std::vector<uint8_t>(std::min<uint64_t>(read_chunk, std::max<uint64_t>(1, job->folder_size[k])))};
  std::string error;
  int ok = compress_folder_stream(
      (*job->folders)[k], job->folder_size[k],
      [&](uint8_t* buffer, size_t count) { return input.take(buffer, count); },
      [&](CabBlock&& block) { return add_record(job, k, std::move(block)); }, &error);
  std::lock_guard<std::mutex> hold(job->lock);
  if (!ok) {
    out.failed = 1;
    if (out.error.empty()) out.error = error;
  }
  out.done = 1;
  job->changed.notify_all();
}

// Takes folders in order, at most `threads` ahead of the writer, so that the
// blocks waiting in memory stay bounded.
void worker(Job* job) {
  const size_t ahead = size_t(std::max(1, job->options->threads));
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> hold(job->lock);
      job->changed.wait(hold, [&] { return job->stop || job->next >= job->outputs.size() ||
                                           job->next < job->written + ahead; });
      if (job->stop || job->next >= job->outputs.size()) return;
      k = job->next++;
    }
    compress_one(job, k);
  }
}

// Appends folder k's records to the cabinet and frees them.
int write_folder(Job* job, size_t k, std::FILE* out, std::string* error) {
  FolderOutput& f = job->outputs[k];
  int ok = 1;
  if (f.spill != nullptr) {
    std::vector<uint8_t> buffer(read_chunk);
    ok = std::fflush(f.spill) == 0 && std::fseek(f.spill, 0, SEEK_SET) == 0;
    for (size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), f.spill)) > 0;) ok = copy_out(out, buffer.data(), n);
    ok = ok && !std::ferror(f.spill);
    std::fclose(f.spill);
    std::remove(f.spill_path.c_str());
    f.spill = nullptr;
  }
  ok = ok && copy_out(out, f.bytes.data(), f.bytes.size());
  std::vector<uint8_t>().swap(f.bytes);
  if (!ok) *error = "cannot write the cabinet";
  return ok;
}

void put_text(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

// Header, folder entries (data offsets and block counts patched once the
// blocks are written) and file entries.
std::vector<uint8_t> cabinet_head(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries,
                                  const std::vector<uint64_t>& offsets, uint16_t set_id, uint64_t size,
                                  const std::vector<FolderOutput>& outputs) {
  std::vector<uint8_t> h = {'M', 'S', 'C', 'F'};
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
    append_le32(&h, uint32_t(offsets[k]));
    append_le16(&h, uint16_t(outputs[k].blocks));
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

int check_entries(const std::vector<CabFolder>& folders, const std::vector<StreamEntry>& entries, Job* job,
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
  Job job;
  job.folders = &folders;
  job.entries = &entries;
  job.read = &read;
  job.options = &options;
  if (!check_entries(folders, entries, &job, error)) return 0;
  job.outputs = std::vector<FolderOutput>(folders.size());
  std::vector<uint64_t> offsets(folders.size(), 0);
  const std::vector<uint8_t> head = cabinet_head(folders, entries, offsets, options.set_id, 0, job.outputs);
  if (!copy_out(out, head.data(), head.size())) return *error = "cannot write the cabinet", 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < std::max(1, options.threads); ++t) threads.emplace_back(worker, &job);
  uint64_t at = head.size();
  int ok = 1;
  for (size_t k = 0; k < folders.size() && ok; ++k) {
    {
      std::unique_lock<std::mutex> hold(job.lock);
      while (!job.outputs[k].done) {
        job.changed.wait_for(hold, std::chrono::milliseconds(200));
        if (options.progress) options.progress(job.done_bytes);
      }
    }
    FolderOutput& f = job.outputs[k];
    if (f.failed) {
      *error = f.error;
      ok = 0;
      break;
    }
    offsets[k] = at;
    ok = write_folder(&job, k, out, error);
    at += f.size;
    if (at > 0xFFFFFFFFu) ok = 0, *error = "the cabinet would pass the format's 4 GB";
    std::lock_guard<std::mutex> hold(job.lock);
    job.written = k + 1;
    job.changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> hold(job.lock);
    job.stop = 1;
    job.changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  for (FolderOutput& f : job.outputs)
    if (f.spill != nullptr) std::fclose(f.spill), std::remove(f.spill_path.c_str());
  if (!ok) return 0;
  if (options.progress) options.progress(job.done_bytes);
  const std::vector<uint8_t> patched = cabinet_head(folders, entries, offsets, options.set_id, at, job.outputs);
  if (std::fflush(out) != 0 || std::fseek(out, 0, SEEK_SET) != 0 || !copy_out(out, patched.data(), patched.size()) ||
      std::fflush(out) != 0 || std::fseek(out, 0, SEEK_END) != 0)
    return *error = "cannot write the cabinet", 0;
  *size = at;
  return 1;
}
