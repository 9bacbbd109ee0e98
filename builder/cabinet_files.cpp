#include "builder/cabinet_files.h"

#include <cstdlib>
#include <cstring>

#include "builder/cabwriter/cab_writer.h"
#include "cabinet/cabinet_reader.h"

namespace {

// Window bits after a method name: "" (the default) or ":NN" within min-max.
int window_suffix(const std::string& suffix, int min, int max, int* bits) {
  // bits is left alone here, so the default the caller stored before the call stands.
  if (suffix.empty()) return 1;
  if (suffix.size() != 3 || suffix[0] != ':' || suffix[1] < '1' || suffix[1] > '2' || suffix[2] < '0' ||
      suffix[2] > '9')
    return 0;
  // The shape check lets 10 to 29 through, and the range check narrows that to the method: ":17"
  // gives 1 * 10 + 7 = 17, while ":22" is refused for both methods.
  int n = (suffix[1] - '0') * 10 + (suffix[2] - '0');
  if (n < min || n > max) return 0;
  *bits = n;
  return 1;
}

// The compression word of a description: "none", "mszip", "lzx" or
// "lzx:15".."lzx:21", "quantum" or "quantum:10".."quantum:21" (window bits),
// optionally followed by "/1".."/9", the effort (9, the default, is slow
// for LZX on large payloads).
int method_options(const std::string& compression, CabFolder* folder);

}  // namespace

// "lzx:18/5" splits into the method "lzx:18" and level 5; without a slash the folder keeps the
// level it had. On failure the folder may already be partly changed, so it must not be used after
// a 0.
int folder_options(const std::string& word, CabFolder* folder, std::string* error) {
  std::string compression = word;
  const size_t slash = word.find('/');
  if (slash != std::string::npos) {
    compression = word.substr(0, slash);
    const std::string level = word.substr(slash + 1);
    if (level.size() == 1 && level[0] >= '1' && level[0] <= '9' && compression != "none") {
      folder->level = level[0] - '0';
    } else {
      // No method has this name, so a bad effort such as "lzx/0", or "none/5", fails below with
      // the same message as an unknown method.
      compression = "?";
    }
  }
  if (method_options(compression, folder)) return 1;
  *error = "compression '" + word +
           "' is not one the cabinet writer makes (none, mszip, lzx, lzx:15-21, quantum, quantum:10-21, "
           "each but none with an optional effort /1-/9)";
  return 0;
}

namespace {

int method_options(const std::string& compression, CabFolder* folder) {
  if (compression == "none") return folder->method = cab_method_stored, 1;
  if (compression == "mszip") return folder->method = cab_method_mszip, 1;
  // rfind from position 0 tests only for the prefix. What follows must be a valid window suffix,
  // so "lzxy" drops through to the final 0.
  if (compression.rfind("lzx", 0) == 0) {
    folder->method = cab_method_lzx;
    folder->lzx_window_bits = 21;
    if (window_suffix(compression.substr(3), 15, 21, &folder->lzx_window_bits)) return 1;
  }
  if (compression.rfind("quantum", 0) == 0) {
    folder->method = cab_method_quantum;
    folder->quantum_window_bits = 21;
    if (window_suffix(compression.substr(7), 10, 21, &folder->quantum_window_bits)) return 1;
  }
  return 0;
}

// ---- Memory callbacks for the reader; their context is the MemoryState.
struct MemoryHandle {
  bool open;
  const std::vector<uint8_t>* input;  // the cabinet, or null for an output
  std::vector<uint8_t>* output;
  uint32_t position;
};

struct MemoryState {
  const std::vector<uint8_t>* cabinet;
  std::string cabinet_name;
  MemoryHandle handles[16];
  std::vector<std::vector<uint8_t>> outputs;  // one per handle slot
  std::vector<CabFile>* files;            // what the notifications collect
};

MemoryState* memory_of(void* context) { return static_cast<MemoryState*>(context); }

// malloc(0) may return null, which would look like running out of memory, so at least one byte is
// asked for.
void* mem_alloc(void*, uint32_t bytes) { return std::malloc(bytes ? bytes : 1); }
void mem_free(void*, void* block) { std::free(block); }

// Takes the lowest free slot from 3 to 15, or returns -1 when all 13 are open. A null input makes
// an output handle; the slot's vector is cleared first, so bytes from an earlier use do not show
// up in the new one.
int new_handle(MemoryState* memory, const std::vector<uint8_t>* input) {
  for (int h = 3; h < 16; ++h) {
    if (memory->handles[h].open) continue;
    memory->outputs[h].clear();
    memory->handles[h] = MemoryHandle{true, input, input ? nullptr : &memory->outputs[h], 0};
    return h;
  }
  return -1;
}

int mem_open(void* context, const char* path, int flags, int) {
  MemoryState* memory = memory_of(context);
  std::string p = path ? path : "";
  // The cabinet may be open through several handles at once, each with its own position. Any other
  // name opened for reading fails, so a set that continues in another cabinet cannot be followed.
  if (p == memory->cabinet_name && flags == cabinet_open_read_flags) return new_handle(memory, memory->cabinet);
  if (flags != cabinet_open_read_flags) return new_handle(memory, nullptr);  // spill files
  return -1;
}

MemoryHandle* handle_of(void* context, int h) {
  MemoryState* memory = memory_of(context);
  return (h >= 3 && h < 16 && memory->handles[h].open) ? &memory->handles[h] : nullptr;
}

int32_t mem_read(void* context, int h, void* buffer, uint32_t count) {
  MemoryHandle* m = handle_of(context, h);
  if (!m) return -1;
  const std::vector<uint8_t>& data = m->input ? *m->input : *m->output;
  // mem_seek allows a position past the end, so this test is also what keeps the subtraction below
  // from wrapping.
  if (m->position >= data.size()) return 0;
  uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(data.size()) - m->position);
  std::memcpy(buffer, data.data() + m->position, n);
  m->position += n;
  return static_cast<int32_t>(n);
}

int32_t mem_write(void* context, int h, const void* buffer, uint32_t count) {
  MemoryHandle* m = handle_of(context, h);
  if (!m || !m->output) return -1;
  // Grows only when the write passes the end, so rewriting earlier bytes keeps the tail. A gap
  // left by seeking past the end is filled with zeros by resize.
  if (m->output->size() < m->position + static_cast<size_t>(count)) m->output->resize(m->position + static_cast<size_t>(count));
  std::memcpy(m->output->data() + m->position, buffer, count);
  m->position += count;
  return static_cast<int32_t>(count);
}

int mem_close(void* context, int h) {
  MemoryHandle* m = handle_of(context, h);
  if (!m) return -1;
  m->open = false;
  return 0;
}

int32_t mem_seek(void* context, int h, int32_t offset, int origin) {
  MemoryHandle* m = handle_of(context, h);
  if (!m) return -1;
  int64_t size = static_cast<int64_t>(m->input ? m->input->size() : m->output->size());
  int64_t base = origin == 0 ? 0 : origin == 1 ? m->position : size;
  int64_t at = base + offset;
  // The position is returned as an int32_t, with negative values meaning failure, hence the upper
  // limit. Positions past the end are accepted.
  if (at < 0 || at > INT32_MAX) return -1;
  m->position = static_cast<uint32_t>(at);
  return static_cast<int32_t>(at);
}

// The notification context is the same MemoryState.
int notify(int kind, CabinetNotification* n) {
  MemoryState* memory = memory_of(n->context);
  if (kind == file_begin) {
    int h = new_handle(memory, nullptr);
    if (h < 0) return -1;
    memory->files->push_back(CabFile{n->name ? n->name : "", {}, n->date, n->time, n->attributes});
    return h;
  }
  if (kind == file_end) {
    MemoryHandle* m = handle_of(memory, n->handle);
    if (!m) return 0;
    memory->files->back().data = *m->output;
    memory->files->back().attributes = n->attributes;
    mem_close(memory, n->handle);
    return 1;
  }
  return 0;
}

// One folder of every file, with a set id made from the names and sizes.
int describe(const std::vector<CabFile>& files, const std::string& compression, CabDescription* description,
             CabOptions* options, std::string* error) {
  description->folders.resize(1);
  if (!folder_options(compression, &description->folders[0], error)) return 0;
  uint32_t set_id = cabinet_set_id_start;
  for (const CabFile& f : files) {
    set_id = cabinet_set_id_step(set_id, f.name, f.data.size());
    description->files.push_back(f);
    description->files.back().folder = 0;
  }
  options->set_id = static_cast<uint16_t>(set_id);
  return 1;
}

}  // namespace

int write_cabinet(const std::vector<CabFile>& files, const std::string& compression, std::vector<uint8_t>* out,
                  std::string* error) {
  CabDescription description;
  CabOptions options;
  if (!describe(files, compression, &description, &options, error)) return 0;
  CabSet set;
  if (!cab_build(description, options, &set)) return *error = set.error, 0;
  if (set.cabinets.size() != 1) return *error = "the cabinet writer made more than one cabinet", 0;
  *out = std::move(set.cabinets[0].bytes);
  return 1;
}

int write_cabinet_set(const std::vector<CabFile>& files, const std::string& compression, uint32_t split_size,
                      const CabinetSetNames& names, std::vector<NamedCabinet>* out, std::string* error) {
  CabDescription description;
  CabOptions options;
  if (!describe(files, compression, &description, &options, error)) return 0;
  options.split_size = split_size;
  options.names = names.names;
  options.name_prefix = names.prefix;
  options.name_suffix = names.suffix;
  CabSet set;
  if (!cab_build(description, options, &set)) return *error = set.error, 0;
  out->clear();
  for (CabImage& image : set.cabinets) out->push_back(NamedCabinet{image.name, std::move(image.bytes)});
  return 1;
}

int read_cabinet(const std::vector<uint8_t>& cabinet, std::vector<CabFile>* files, std::string* error) {
  files->clear();
  MemoryState state{&cabinet, "memory.cab", {}, std::vector<std::vector<uint8_t>>(16), files};
  CabinetCallbacks callbacks{&state, mem_alloc, mem_free, mem_open, mem_read, mem_write, mem_close, mem_seek};
  CabinetError cab_error{};
  CabinetReader* reader = cabinet::create(&callbacks, &cab_error);
  int ok = 0;
  if (reader != nullptr) {
    ok = cabinet::copy(reader, state.cabinet_name.c_str(), "", notify, nullptr, &state);
    cabinet::destroy(reader);
  }
  if (!ok) *error = std::string("cabinet: ") + cabinet_error_name(cab_error.code);
  return ok;
}

// An FNV-1a step per character of "name:size", such as "a.txt:12", wrapping modulo 2^32. The
// caller passes the result back in for the next file, so order matters.
uint32_t cabinet_set_id_step(uint32_t id, const std::string& name, uint64_t size) {
  for (char c : name + ":" + std::to_string(size)) id = (id ^ static_cast<uint8_t>(c)) * 16777619u;
  return id;
}

void dos_date_time(int64_t unix_time, uint16_t* date, uint16_t* time) {
  // Raising early times also keeps the value positive, so the divisions and remainders below need
  // no care for negative numbers.
  if (unix_time < 315532800) unix_time = 315532800;  // 1980-01-01
  // The civil date of the day count (proleptic Gregorian, in eras of 400
  // years), so that no C library time zone or thread-safety rule comes in.
  const int64_t days = unix_time / 86400, seconds = unix_time % 86400;
  // Adding 719468 counts days from 1 March of year 0. Years then start in March and a leap day
  // comes last, where it shifts no other month. 2000-02-29 is day 11016, so z = 730484, era = 4
  // and day_of_era = 146096, the last day of its era.
  const int64_t z = days + 719468, era = z / 146097, day_of_era = z - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // mp is the month counted from March, 0 to 11. For 2000-02-29, day_of_year is 365, so mp = 1827
  // / 153 = 11 and day = 365 - 337 + 1 = 29.
  const int64_t mp = (5 * day_of_year + 2) / 153;
  int day = int(day_of_year - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they add one: 399 + 4 * 400 + 1
  // = 2000.
  int64_t year = year_of_era + era * 400 + (month <= 2);
  int hour = int(seconds / 3600), minute = int(seconds / 60 % 60), second = int(seconds % 60);
  // The year has seven bits counted from 1980, so 2107 is the highest. Seconds are stored halved:
  // 31 becomes 15 and reads back as 30.
  if (year > 2107) year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;  // the last DOS time
  *date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
  *time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}
