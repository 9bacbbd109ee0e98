// pendrel-cab: lists, tests or extracts a cabinet (and the rest of its set)
// with the system's own cabinet reader.
//
//   pendrel-cab -l FILE          one line per file: size date time name
//   pendrel-cab -t FILE          one line per file: md5  name (md5sum format)
//   pendrel-cab -x FILE -d DIR   extracts into DIR, one line per file written
//   pendrel-cab --help | --version
//
// A set is followed from FILE through the names its cabinets give for their
// successors, all looked for in FILE's folder (a name that is not there as
// written is looked for without regard to case). A FILE that is not a
// cabinet but holds cabinets among other bytes (a cabinet behind a program,
// say) has each of them walked in turn. Errors go to stderr as
// "pendrel-cab: FILE: <error name> (offset N, folder F, entry E)", with the
// parts of the place that the reader recorded. In -t and -x a folder that
// fails ends only its own files: each of them gets the verdict line
// "FAILED  name" (its error on stderr), and the walk goes on with the next
// folder. The exit status is 0 when every file was handled, 1 after any
// error or failed file, 2 for a wrong command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <sys/utime.h>
#endif

#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cabinet/cabinet_reader.h"
#include "cabinet/entry_name.h"
#include "tools/pendrel-cab/md5_pipe.h"
#include "pendrel_version.h"

namespace {

// The low-level file interface of both platforms: on Windows (MinGW's C
// runtime) files are opened in binary mode and not inherited, folders are
// made without a mode, and either slash separates a path.
#ifdef _WIN32
constexpr int open_flags = _O_BINARY | _O_NOINHERIT;
int make_folder(const char* path) { return ::mkdir(path); }
size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }
// The part of a path no folder is made for: a drive ("C:") or a share
// ("\\\\server\\share").
size_t root_length(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.size() < 2 || path.find_first_of("/\\") != 0 || path.find_first_of("/\\", 1) != 1) return 0;
  const size_t share = path.find_first_of("/\\", 2);
  if (share == std::string::npos) return path.size();
  const size_t end = path.find_first_of("/\\", share + 1);
  return end == std::string::npos ? path.size() : end;
}
#else
constexpr int open_flags = O_CLOEXEC;
int make_folder(const char* path) { return ::mkdir(path, 0755); }
size_t last_separator(const std::string& path) { return path.rfind('/'); }
size_t root_length(const std::string&) { return 0; }
#endif

enum Mode { mode_list, mode_test, mode_extract };

// Test mode writes into this handle instead of a file: far above any real
// descriptor, so write() can tell them apart.
constexpr int md5_handle = 0x40000000;
constexpr int needed_attempts = 3;

// A file entry as the walk knows it across copies of the same cabinet: its
// cabinet's index in the set, its fields, and how many entries with the same
// fields came before it in that cabinet.
struct EntryKey {
  int32_t cabinet;
  std::string name;
  uint32_t folder, size, date, time;
  int occurrence;
  bool operator<(const EntryKey& o) const {
    return std::tie(cabinet, name, folder, size, date, time, occurrence) <
           std::tie(o.cabinet, o.name, o.folder, o.size, o.date, o.time, o.occurrence);
  }
};

// Going on past a failed folder (-t, -x): the reader ends a copy at its first
// error, so the cabinet is copied again, skipping the files that have their
// verdict and failing those of the folders that failed.
struct FolderWalk {
  int32_t cabinet = -1;                  // index of the cabinet the reader is in
  std::map<EntryKey, bool> verdicts;     // true: OK
  std::map<std::pair<int32_t, uint32_t>, std::string> failed_folders;  // (cabinet, iFolder) -> error
  std::map<EntryKey, int> seen;          // this copy's entries, by their key with occurrence 0
  bool in_file = false;                  // between file_begin (with a handle) and file_end
  EntryKey current;                      // the file being handled
  std::string cabinet_name;              // the cabinet being copied, for messages
  bool any_failed = false;
  bool set_ended = false;                // the next part of the set could not be opened
};

struct Run {
  Mode mode;
  std::string folder;       // FILE's folder with its '/', or empty
  std::string out_dir;      // -d
  Md5Pipe* md5_pipe;         // -t
  bool first_opened;        // the first cabinet_opened of the current copy was seen
  std::string next_cabinet; // successor of the cabinet being copied
  int32_t index;            // its index in the set
  int needed_failures;
  int32_t needed_error;     // why the next cabinet could not be opened
  bool refused;             // an unsafe name was skipped
  bool write_failed;        // a target file could not be created
  std::string target_path;  // -x: the file being written, removed when it fails
  bool set_part_names;      // the names opened come from the headers of the set
  FolderWalk walk;
  // A cabinet inside a larger file: handles opened on based_path see the
  // file from base on, as if the cabinet were the whole file.
  std::string based_path;
  int32_t base = 0;
  std::map<int, int32_t> based_handles;
};

// "decoder_failed (offset 292, folder 1, entry 2)": the error's name, the
// version for unknown_version, and the place the reader recorded.
std::string error_text(int32_t code, const CabinetError& error, bool with_place) {
  std::string text = cabinet_error_name(code);
  char part[48];
  if (code == unknown_version) {
    std::snprintf(part, sizeof part, " 0x%04x", static_cast<unsigned>(error.detail));
    text += part;
  }
  if (!with_place) return text;
  std::string place;
  const std::pair<const char*, int32_t> parts[] = {
      {"offset", error.offset}, {"folder", error.folder}, {"entry", error.entry}};
  for (const auto& [label, value] : parts) {
    if (value < 0) continue;
    std::snprintf(part, sizeof part, "%s%s %d", place.empty() ? "" : ", ", label, static_cast<int>(value));
    place += part;
  }
  return place.empty() ? text : text + " (" + place + ")";
}

// Opens the entry of path's folder whose name equals path's last part but
// for case (the first one the folder lists); -1 when there is none.
int open_ignoring_case(const char* path, int flags, int mode) {
  const std::string whole = path;
  const size_t slash = last_separator(whole);
  const std::string folder = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return -1;
  std::string found;
  while (const dirent* entry = ::readdir(listing)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(listing);
  if (found.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::open(found.c_str(), flags | open_flags, mode);
}

// The reader's callbacks; their context is the Run.
void* cb_alloc(void*, uint32_t bytes) { return std::malloc(bytes); }
void cb_free(void*, void* block) { std::free(block); }
// A set part named by the headers may be on disk with its name in another
// case ("Split-2.CAB" as split-2.cab), which a case-sensitive file system
// does not find by itself.
int cb_open(void* context, const char* path, int flags, int mode) {
  Run* run = static_cast<Run*>(context);
  int handle = ::open(path, flags | open_flags, mode);
  if (handle < 0 && errno == ENOENT && run->set_part_names) {
    handle = open_ignoring_case(path, flags, mode);
  }
  if (handle >= 0 && run->base > 0 && run->based_path == path) {
    if (::lseek(handle, run->base, SEEK_SET) != run->base) {
      ::close(handle);
      return -1;
    }
    run->based_handles[handle] = run->base;
  }
  return handle;
}
int32_t cb_read(void*, int handle, void* buffer, uint32_t count) {
  return static_cast<int32_t>(::read(handle, buffer, count));
}

int32_t cb_write(void* context, int handle, const void* buffer, uint32_t count) {
  if (handle == md5_handle) {
    static_cast<Run*>(context)->md5_pipe->bytes(buffer, count);
    return static_cast<int32_t>(count);
  }
  const char* p = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

int cb_close(void* context, int handle) {
  if (handle == md5_handle) return 0;
  static_cast<Run*>(context)->based_handles.erase(handle);
  return ::close(handle);
}
int32_t cb_seek(void* context, int handle, int32_t offset, int origin) {
  const Run* run = static_cast<const Run*>(context);
  const auto based = run->based_handles.find(handle);
  const off_t base = based == run->based_handles.end() ? 0 : based->second;
  off_t at = ::lseek(handle, origin == SEEK_SET ? offset + base : offset, origin);
  if (at < 0) return -1;
  at -= base;
  return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

void print_date_time(uint16_t date, uint16_t time) {
  std::printf("%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
              time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
}

// The entry name as a path under out_dir: '\\' becomes '/', and the folders on
// the way (out_dir's own included) are created.
bool make_target_path(const Run* run, const char* name, std::string* path) {
  const std::string whole = run->out_dir + name;
  const size_t root = root_length(whole);
  *path = whole.substr(0, root);
  for (char c : whole.substr(root)) {
    if (c == '\\' || c == '/') {
      if (path->size() > root && path->back() != '/') {
        struct stat there;
        if (make_folder(path->c_str()) != 0 && (::stat(path->c_str(), &there) != 0 || !S_ISDIR(there.st_mode)))
          return false;
      }
      if (path->empty() || path->back() != '/') path->push_back('/');
    } else {
      path->push_back(c);
    }
  }
  return true;
}

void set_file_time(int handle, uint16_t date, uint16_t time) {
  std::tm t{};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return;
#ifdef _WIN32
  struct _utimbuf times = {when, when};
  ::_futime(handle, &times);
#else
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::futimens(handle, times);
#endif
}

// Before a message on stderr in -t: the lines of the files before it are out.
void drain_lines(Run* run) {
  if (run->md5_pipe != nullptr) run->md5_pipe->drain();
}

// The verdict of a file that failed: a line beside the others, and its error.
void print_failed(Run* run, const std::string& name, const std::string& error) {
  if (run->md5_pipe != nullptr) {
    run->md5_pipe->line("FAILED  " + name + "\n");
  } else {
    std::printf("FAILED  %s\n", name.c_str());
  }
  drain_lines(run);
  std::fprintf(stderr, "pendrel-cab: %s%s: %s: %s\n", run->folder.c_str(), run->walk.cabinet_name.c_str(),
               name.c_str(), error.c_str());
  run->walk.any_failed = true;
}

// file_begin in -t and -x: 1 when the file is to be handled now; 0 when it
// is skipped (its verdict is known, or its folder failed: then it gets that
// verdict now).
int walk_begin(Run* run, const CabinetNotification* n) {
  FolderWalk& walk = run->walk;
  EntryKey key{walk.cabinet, n->name, n->folder_index, static_cast<uint32_t>(n->size), n->date, n->time, 0};
  key.occurrence = walk.seen[key]++;
  if (walk.verdicts.count(key)) return 0;
  const auto failed = walk.failed_folders.find({key.cabinet, key.folder});
  if (failed != walk.failed_folders.end()) {
    walk.verdicts[key] = false;
    print_failed(run, key.name, failed->second);
    return 0;
  }
  walk.current = key;
  walk.in_file = true;
  return 1;
}

void walk_end(Run* run) {
  run->walk.in_file = false;
  run->walk.verdicts[run->walk.current] = true;
}

// After a failed copy: when a file was under way, it and the other files of
// its folder fail, and true says to copy the cabinet again for the rest.
bool walk_folder_failed(Run* run, int32_t code, const std::string& error, int32_t folder) {
  FolderWalk& walk = run->walk;
  if (run->mode == mode_list || !walk.in_file || code == user_abort) return false;
  walk.in_file = false;
  walk.verdicts[walk.current] = false;
  // What a failed file wrote is no file of the cabinet's: nothing of it stays.
  if (run->mode == mode_extract && !run->target_path.empty()) ::unlink(run->target_path.c_str());
  run->target_path.clear();
  print_failed(run, walk.current.name, error);
  walk.failed_folders[{walk.current.cabinet, walk.current.folder}] = error;
  if (folder >= 0) walk.failed_folders[{walk.current.cabinet, static_cast<uint32_t>(folder)}] = error;
  return true;
}

int open_target(Run* run, CabinetNotification* n) {
  switch (run->mode) {
    case mode_list:
      std::printf("%10u ", static_cast<uint32_t>(n->size));
      print_date_time(n->date, n->time);
      std::printf(" %s\n", n->name);
      return 0;
    case mode_test:
      run->md5_pipe->begin_file();
      return md5_handle;
    case mode_extract: {
      if (!is_safe_entry_name(n->name)) {
        std::fprintf(stderr, "pendrel-cab: refusing unsafe name \"%s\"\n", n->name);
        run->refused = true;
        return 0;
      }
      std::string path;
      int fd = -1;
      if (make_target_path(run, n->name, &path)) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | open_flags, 0644);
      }
      if (fd < 0) {
        std::fprintf(stderr, "pendrel-cab: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        run->write_failed = true;
        return -1;
      }
      run->target_path = path;
      return fd;
    }
  }
  return 0;
}

int begin_file(Run* run, CabinetNotification* n) {
  if (run->mode != mode_list && !walk_begin(run, n)) return 0;
  const int handle = open_target(run, n);
  if (handle <= 0) run->walk.in_file = false;
  return handle;
}

int end_file(Run* run, CabinetNotification* n) {
  walk_end(run);
  run->target_path.clear();
  if (run->mode == mode_test) {
    run->md5_pipe->end_file(n->name);
    return 1;
  }
  set_file_time(n->handle, n->date, n->time);
  int closed = ::close(n->handle);
  std::printf("%s\n", n->name);
  return closed == 0 ? 1 : 0;
}

int notify(int kind, CabinetNotification* n) {
  Run* run = static_cast<Run*>(n->context);
  switch (kind) {
    case cabinet_opened:
      run->walk.cabinet = n->cabinet_index;
      if (!run->first_opened) {
        run->first_opened = true;
        run->next_cabinet = n->name;
        run->index = n->cabinet_index;
      }
      return 0;
    case file_begin:
      return begin_file(run, n);
    case file_end:
      return end_file(run, n);
    case cabinet_needed:
      run->set_part_names = true;
      if (n->error_code != 0) {
        run->needed_error = n->error_code;
        if (++run->needed_failures >= needed_attempts) return -1;
      }
      // The set's cabinets are looked for beside the first one.
      std::snprintf(n->path, cabinet_text_size, "%s", run->folder.c_str());
      return 0;
    default:
      return 0;
  }
}

// The file is looked through in windows of this size, so that finding the
// cabinets in it takes the same memory whatever its size.
constexpr uint32_t scan_window = 64 * 1024;

// Whether a cabinet header starts at p, `left` bytes before the file's end:
// the signature, the version the reader takes, and a cabinet size that fits
// in the file (*size).
bool header_at(const uint8_t* p, uint64_t left, uint32_t* size) {
  if (left < cabinet_header_size) return false;
  *size = read_field(p, cab_header_cabinet_size);
  return read_field(p, cab_header_signature) == cabinet_signature &&
         read_field(p, cab_header_version) == cabinet_version && *size >= cabinet_header_size && *size <= left;
}

// Reads up to count bytes at offset; how many arrived (0 on an error).
uint32_t read_at(int handle, uint64_t offset, uint8_t* buffer, uint32_t count) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) return 0;
  uint32_t done = 0;
  while (done < count) {
    const auto n = ::read(handle, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

// Where the cabinets of a file start: the offsets of the cabinet headers in
// it, in order, each looked for behind the end of the one before; {0} when
// the file starts with one, or holds none (the reader then says what is
// wrong with it). Only a file that does not start with a cabinet is read
// further than its header.
std::vector<int32_t> cabinet_offsets(const std::string& path) {
  const int handle = ::open(path.c_str(), O_RDONLY | open_flags);
  if (handle < 0) return {0};
  std::vector<int32_t> found;
  struct stat info;
  std::vector<uint8_t> window(cabinet_header_size);
  uint32_t size = 0;
  if (::fstat(handle, &info) == 0 && info.st_size <= INT32_MAX &&
      read_at(handle, 0, window.data(), cabinet_header_size) == cabinet_header_size &&
      !header_at(window.data(), static_cast<uint64_t>(info.st_size), &size)) {
    const uint64_t file_size = static_cast<uint64_t>(info.st_size);
    window.resize(scan_window);
    // Each pass decides the header positions whose 36 bytes lie in the
    // window; the next starts at the first one undecided.
    for (uint64_t from = 0;;) {
      const uint32_t got = read_at(handle, from, window.data(), scan_window);
      if (got < cabinet_header_size) break;
      const uint8_t* const end = window.data() + (got - cabinet_header_size + 1);
      uint64_t next = from + (got - cabinet_header_size + 1);
      for (const uint8_t* p = window.data(); p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, cabinet_signature_text[0], static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        const uint64_t at = from + static_cast<uint64_t>(p - window.data());
        if (!header_at(p, file_size - at, &size)) continue;
        found.push_back(static_cast<int32_t>(at));
        next = at + size;
        break;
      }
      from = next;
    }
  }
  ::close(handle);
  if (found.empty()) found.push_back(0);
  return found;
}

// Walks the cabinet `name` in run->folder and the rest of its set; the
// exit status.
int walk_set(Run* run, CabinetReader* reader, const CabinetError& error, std::string name) {
  int status = 0;
  int32_t last_index = -1;
  for (bool from_headers = false;;) {
    run->first_opened = false;
    run->next_cabinet.clear();
    run->needed_failures = 0;
    run->needed_error = 0;
    run->set_part_names = from_headers;
    run->walk.seen.clear();
    run->walk.cabinet_name = name;
    if (!cabinet::copy(reader, name.c_str(), run->folder.c_str(), notify, nullptr, run)) {
      int32_t code = error.code;
      // A set given up on reports why its next cabinet could not be opened.
      if (code == user_abort && run->needed_failures >= needed_attempts) code = run->needed_error;
      if (code == user_abort && run->write_failed) code = target_file;
      const std::string text = error_text(code, error, code == error.code);
      if (walk_folder_failed(run, code, text, code == error.code ? error.folder : -1)) {
        // A set part that could not be opened ends the set after this cabinet.
        if (run->needed_failures >= needed_attempts) run->walk.set_ended = true;
        continue;
      }
      drain_lines(run);
      std::fprintf(stderr, "pendrel-cab: %s%s: %s\n", run->folder.c_str(), name.c_str(), text.c_str());
      status = 1;
      break;
    }
    if (run->next_cabinet.empty() || run->walk.set_ended) break;
    if (run->index <= last_index) {
      drain_lines(run);
      std::fprintf(stderr, "pendrel-cab: %s%s: %s\n", run->folder.c_str(), name.c_str(),
                   cabinet_error_name(wrong_cabinet));
      status = 1;
      break;
    }
    last_index = run->index;
    name = run->next_cabinet;
    from_headers = true;
  }
  return status;
}

constexpr char usage_text[] = "usage: pendrel-cab -l FILE | -t FILE | -x FILE -d DIR | --help | --version\n";

// A wrong command line.
int usage() {
  std::fprintf(stderr, "%sTry 'pendrel-cab --help' for the options.\n", usage_text);
  return 2;
}

int help() {
  std::printf("%s\n", usage_text);
  std::printf(
      "Lists, tests or extracts a cabinet and the rest of its set, followed through\n"
      "the names its cabinets give for the next one, all looked for in FILE's folder.\n"
      "\n"
      "  -l FILE     list every file: size, date, time and name\n"
      "  -t FILE     test every file: its MD5 and name, in md5sum's format\n"
      "  -x FILE     extract every file into the folder given by -d\n"
      "  -d DIR      the folder -x writes into (made when missing)\n"
      "  --help      show this help and exit\n"
      "  --version   show the version and exit\n"
      "\n"
      "Exit status: 0 every file handled, 1 after any error, 2 a wrong command line.\n");
  return 0;
}

int version() {
  std::printf("pendrel-cab %s\n", PENDREL_VERSION_TEXT);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Run run{};
  const char* file = nullptr;
  bool have_mode = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") return help();
    if (arg == "--version") return version();
    if ((arg == "-l" || arg == "-t" || arg == "-x") && i + 1 < argc && !have_mode) {
      run.mode = arg == "-l" ? mode_list : arg == "-t" ? mode_test : mode_extract;
      have_mode = true;
      file = argv[++i];
    } else if (arg == "-d" && i + 1 < argc) {
      run.out_dir = argv[++i];
    } else {
      return usage();
    }
  }
  if (!have_mode || (run.mode == mode_extract) == run.out_dir.empty()) return usage();
  if (run.mode == mode_extract && last_separator(run.out_dir) != run.out_dir.size() - 1) run.out_dir.push_back('/');

  std::string name = file;
  size_t slash = last_separator(name);
  if (slash != std::string::npos) {
    run.folder = name.substr(0, slash + 1);
    name = name.substr(slash + 1);
  }
  if (run.folder.size() > 255) {
    std::fprintf(stderr, "pendrel-cab: %s: folder name too long\n", file);
    return 1;
  }

  CabinetCallbacks callbacks = {&run, cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};
  CabinetError error{};
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  if (reader == nullptr) {
    std::fprintf(stderr, "pendrel-cab: %s: %s\n", file, cabinet_error_name(error.code));
    return 1;
  }
  int status = 0;
  std::unique_ptr<Md5Pipe> md5_pipe;
  if (run.mode == mode_test) run.md5_pipe = (md5_pipe = std::make_unique<Md5Pipe>()).get();
  run.based_path = run.folder + name;
  for (const int32_t base : cabinet_offsets(run.based_path)) {
    run.base = base;
    const bool any_failed = run.walk.any_failed;
    run.walk = FolderWalk{};  // each cabinet of the file is a walk of its own
    run.walk.any_failed = any_failed;
    error = CabinetError{};
    status |= walk_set(&run, reader, error, name);
  }
  cabinet::destroy(reader);
  md5_pipe.reset();  // its lines are all out before the exit
  if (run.refused || run.walk.any_failed) status = 1;
  return status;
}
