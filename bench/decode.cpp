// Decode throughput of the cabinet codecs, side by side with references, on
// the same cabinets. Not a test: scripts/bench.sh builds it without the
// sanitizers and runs it.
//
// For each method (MSZIP, LZX with windows 2^15, 2^18, 2^21, Quantum) one
// cabinet of a synthetic setup payload (code with calls, text, structured
// binary, some incompressible data) is made and decoded by:
//   codec      our codec alone on the data blocks in memory
//   zlib       zlib's inflate on the same MSZIP blocks (public API, in process)
//   reader     our cabinet reader in process, from the file to a null sink
//   process    this program re-run to do the same (start-up included)
//   cabextract Debian's cabextract -q -p FILE > /dev/null (a black box)
// Times are the best of several runs; MB/s counts uncompressed bytes (10^6).
// Peak memory (getrusage of the child) of our process and of cabextract is
// shown for the cabinet and for one a quarter its size.
//
//   bench_decode [--mb N] [--runs N] [--dir DIR] [--keep] [--only MSZIP,LZX_21,...]
//   bench_decode --write-only --dir DIR [--mb N] [--only ...]
//                                    (only writes the cabinets, for the decode
//                                    benchmark under Wine: scripts/bench-size.sh)
//   bench_decode --extract FILE      (used by the benchmark itself)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_writer.h"
#include "builder/cabwriter/folder_codec.h"
#include "cabinet/cabinet_reader.h"
#include "cabinet/codec.h"
#include "tests/portable/cabinet/test_cabinet.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// steady_clock never runs backwards, so a change of the system's time during a run cannot spoil a
// measurement.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the payload ------------------------------------------------------------

void append_code(Bytes& out, size_t n, std::mt19937& rng) {
  static const uint8_t ops[] = {0x55, 0x8B, 0xEC, 0x83, 0xC4, 0x89, 0x45, 0xFC, 0x5D, 0xC3, 0x90, 0x00,
                                0x8D, 0x4D, 0xF0, 0x50, 0x51, 0x6A, 0x01, 0xFF, 0x15, 0x33, 0xC0, 0x74};
  // `end` is a target the loop may overshoot; `start` marks where this call's own bytes begin, so
  // that the copies below never reach into what was there before.
  size_t end = out.size() + n;
  size_t start = out.size();
  while (out.size() < end) {
    // Picks 0 to 2 make a call, 3 to 5 a repeat, the other ten plain bytes. Until more than 4096
    // bytes are made, 3 to 5 also fall through to plain bytes, as there is too little to copy
    // from.
    uint32_t pick = rng() % 16;
    if (pick < 3) {
      // A call: E8 and a relative target near the caller.
      out.push_back(0xE8);
      // From -100000 to 99999, written low byte first: a target of 1 becomes 01 00 00 00.
      int32_t target = static_cast<int32_t>(rng() % 200000) - 100000;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(target >> (8 * i)));
    } else if (pick < 6 && out.size() - start > 4096) {
      // Repeated instruction sequences, near and far.
      size_t back = 1 + rng() % std::min<size_t>(out.size() - start - 64, pick == 5 ? 1500000 : 4000);
      // 8 to 67 bytes, copied one at a time from a fixed distance behind the growing end. A
      // distance shorter than the length therefore repeats its own output, as an LZ match does.
      size_t len = 8 + rng() % 60;
      for (size_t i = 0; i < len; ++i) out.push_back(out[out.size() - back]);
    } else {
      for (int i = 0; i < 4; ++i) out.push_back(ops[rng() % sizeof ops]);
    }
  }
  // Cuts the overshoot: a repeat begun one byte before `end` can run 66 bytes past it.
  out.resize(end);
}

void append_text(Bytes& out, size_t n, std::mt19937& rng) {
  static const char* words[] = {"the ",      "setup ",   "program ", "will ",   "install ",  "files ",
                                "into ",     "folder ",  "of ",      "your ",   "computer ", "and ",
                                "licence ",  "agreement ", "read ",  "please ", "Windows ",  "\r\n",
                                "a ",        "to ",      "is ",      "with ",   "data ",     "version "};
  size_t end = out.size() + n;
  while (out.size() < end) {
    // The smaller of two draws favours the front of the list, so word frequencies are uneven as in
    // real text: the first word comes up 47 times in 576, the last once.
    const char* w = words[std::min<uint32_t>(rng() % 24, rng() % 24)];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(end);
}

void append_binary(Bytes& out, size_t n, std::mt19937& rng) {
  size_t end = out.size() + n;
  uint32_t counter = 0;
  while (out.size() < end) {
    switch (rng() % 3) {
      case 0:
        // A run of 0 to 199 zero bytes; an empty run adds nothing and the loop draws again.
        out.insert(out.end(), rng() % 200, 0);
        break;
      case 1:
        for (int i = 0; i < 16; ++i, ++counter) {
          // The shift binds tighter than the mask, so each of the four product bytes keeps its low
          // five bits. Counter 1 gives 9E3779B1 and so the bytes 11 19 17 1E (hex).
          for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>((counter * 2654435761u) >> (8 * b) & 0x1F));
        }
        break;
      default:
        // With 24 possible values a byte carries about 4.6 bits, so this part shrinks mainly
        // through entropy coding and has few long matches.
        for (int i = 0; i < 64; ++i) out.push_back(static_cast<uint8_t>(rng() % 24));
    }
  }
  out.resize(end);
}

void append_random(Bytes& out, size_t n, std::mt19937& rng) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(rng()));
}

// The same mix at every size, in 1 MiB slices: 40% code, 30% text, 20%
// binary, 10% incompressible.
Bytes make_payload(size_t size) {
  // The fixed seed gives the same payload for the same size on every run, so results of different
  // runs can be compared.
  std::mt19937 rng(2024);
  Bytes out;
  out.reserve(size + 64);
  const size_t slice = 1 << 20;
  while (out.size() < size) {
    size_t n = std::min(slice, size - out.size());
    append_code(out, n * 4 / 10, rng);
    append_text(out, n * 3 / 10, rng);
    append_binary(out, n * 2 / 10, rng);
    // The random part takes the rest, including what the divisions round off, so the four parts
    // add up to exactly n. A full slice is 419430 + 314572 + 209715 + 104859 = 1048576 bytes.
    append_random(out, n - n * 4 / 10 - n * 3 / 10 - n * 2 / 10, rng);
  }
  out.resize(size);
  return out;
}

// ---- cabinets -------------------------------------------------------------------

struct Method {
  const char* name;
  int method;  // 1 MSZIP, 2 Quantum, 3 LZX
  // The window size as a power of two; 0 for MSZIP, whose type word carries no window.
  int window_bits;
};

uint16_t type_word(const Method& m) {
  if (m.method == 1) return 1;
  // The method sits in the low bits and the window bits start at bit 8: LZX 21 gives 3 | 21 << 8 =
  // 0x1503, Quantum 21 gives 0x1502.
  return static_cast<uint16_t>(m.method | (m.window_bits << 8));
}

bool compress(const Method& m, const Bytes& data, std::vector<CabBlock>* blocks) {
  CabFolder folder;
  folder.method = m.method;
  folder.lzx_window_bits = m.window_bits;
  folder.quantum_window_bits = m.window_bits;
  // Only LZX has the E8 call translation, which turns relative call targets into absolute ones.
  // The calls made by append_code give it work to do, both here and in the decoders.
  folder.e8_translation_size = m.method == 3 ? 12000000 : 0;
  folder.level = m.method == 1 ? 6 : 9;
  std::string error;
  // The error text is dropped; the caller only reports that the method failed.
  return compress_folder(folder, data.data(), data.size(), blocks, &error) == 1;
}

// One cabinet, one folder, the payload cut into files of 4 MiB.
Bytes make_cabinet(uint16_t type, const std::vector<CabBlock>& blocks, size_t size) {
  const size_t file_size = 4u << 20;
  TestFolder folder;
  folder.type = type;
  // The cast loses nothing, since a cabinet data block holds at most 32768 uncompressed bytes.
  for (const CabBlock& b : blocks) folder.blocks.push_back(TestBlock{b.bytes, static_cast<uint16_t>(b.uncompressed)});
  TestCabinet cabinet;
  cabinet.folders.push_back(folder);
  // A payload of 48 MiB gives payload0.bin to payload11.bin; the last file is shorter when the
  // size is no multiple of 4 MiB.
  for (size_t at = 0; at < size; at += file_size) {
    TestEntry entry;
    entry.name = "payload" + std::to_string(cabinet.entries.size()) + ".bin";
    entry.size = static_cast<uint32_t>(std::min(file_size, size - at));
    // The offset counts uncompressed bytes from the start of the folder, not a position in the
    // cabinet file.
    entry.offset = static_cast<uint32_t>(at);
    cabinet.entries.push_back(entry);
  }
  return serialize(cabinet);
}

bool write_file(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and the result of the close counts too: buffered
  // bytes may reach the disk only then, and fail there.
  return std::fclose(f) == 0 && ok;
}

// ---- our decoders ------------------------------------------------------------------

void* cb_alloc(void*, uint32_t bytes) { return std::malloc(bytes); }
void cb_free(void*, void* block) { std::free(block); }
// O_CLOEXEC keeps the handle out of any program started while the cabinet is open.
int cb_open(void*, const char* path, int flags, int mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int32_t cb_read(void*, int handle, void* buffer, uint32_t count) {
  return static_cast<int32_t>(::read(handle, buffer, count));
}
// A handle far above the descriptors the process really gets, so the callbacks can tell the sink
// from an open file by its number.
constexpr int null_sink = 0x40000000;
int32_t cb_write(void*, int handle, const void*, uint32_t count) {
  // Claims that all bytes were written without touching them. Any other handle is refused, so a
  // decode cannot write to a real file.
  return handle == null_sink ? static_cast<int32_t>(count) : -1;
}
int cb_close(void*, int handle) { return handle == null_sink ? 0 : ::close(handle); }
int32_t cb_seek(void*, int handle, int32_t offset, int origin) {
  off_t at = ::lseek(handle, offset, origin);
  // The callback reports positions as 32-bit signed numbers, so a place beyond INT32_MAX counts as
  // a failed seek.
  return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}
// The context is null because these callbacks keep no state. codec_decode passes the same table to
// the codecs.
const CabinetCallbacks file_callbacks = {nullptr, cb_alloc, cb_free, cb_open, cb_read, cb_write, cb_close, cb_seek};

int null_notify(int kind, CabinetNotification*) {
  // Giving every file the null sink as its handle sends its decoded bytes to cb_write, so all
  // files are decoded and none is stored.
  if (kind == file_begin) return null_sink;
  if (kind == file_end) return 1;
  return 0;
}

// The whole cabinet through our reader to the null sink; 1 on success.
int reader_extract(const std::string& path) {
  // The reader is given the address of this record and its code is read after the copy, so it must
  // outlive the reader.
  CabinetError error{};
  CabinetReader* reader = cabinet::create(&file_callbacks, &error);
  if (!reader) return 0;
  std::string name = path, folder;
  // The reader takes folder and name apart, and the folder keeps its slash: "/tmp/x/MSZIP.cab"
  // becomes "/tmp/x/" and "MSZIP.cab". Without a slash the folder stays empty.
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
  int ok = cabinet::copy(reader, name.c_str(), folder.c_str(), null_notify, nullptr, nullptr);
  if (!ok) std::fprintf(stderr, "reader: %s: %s\n", path.c_str(), cabinet_error_name(error.code));
  cabinet::destroy(reader);
  return ok;
}

const CodecOps* codec_for(int method) {
  return method == 1 ? &mszip_codec : method == 2 ? &quantum_codec : &lzx_codec;
}

// Our codec alone on the blocks in memory; uncompressed bytes made, 0 on error.
size_t codec_decode(const Method& m, const std::vector<CabBlock>& blocks, Bytes& input, Bytes& output) {
  const CodecOps* ops = codec_for(m.method);
  uint32_t input_size = 0;
  // The codec says how large its input buffer must be; the copy of each block below relies on that
  // size.
  if (ops->query(type_word(m), &input_size) != codec_ok) return 0;
  void* instance = nullptr;
  if (ops->create(type_word(m), &file_callbacks, &instance) != codec_ok) return 0;
  input.resize(input_size);
  // One frame is enough: each block overwrites the one before. The bytes are not compared with the
  // payload; only the sizes are checked.
  output.resize(codec_max_frame);
  size_t made = 0;
  for (const CabBlock& b : blocks) {
    // The reader hands the codec its own input buffer: copy as it does.
    std::memcpy(input.data(), b.bytes.data(), b.bytes.size());
    uint32_t produced = 0;
    // One instance takes the blocks in their order, because later blocks can refer back to data of
    // earlier ones.
    if (ops->decode(instance, input.data(), static_cast<uint32_t>(b.bytes.size()), output.data(), b.uncompressed,
                    &produced) != codec_ok ||
        produced != b.uncompressed) {
      // A total of 0 cannot match the payload size, so the caller sees a failure. Leaving by break
      // still releases the instance.
      made = 0;
      break;
    }
    made += produced;
  }
  ops->release(instance);
  return made;
}

// zlib's inflate on the same MSZIP blocks: each block a raw deflate stream
// with the previous 32 KiB as its dictionary.
size_t zlib_decode(const std::vector<CabBlock>& blocks, Bytes& output, Bytes& previous) {
  z_stream z{};
  // Negative window bits select raw deflate without a zlib header, here with the full 32 KiB
  // window.
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  output.resize(codec_max_frame);
  previous.resize(codec_max_frame);
  size_t made = 0;
  bool first = true;
  for (const CabBlock& b : blocks) {
    // Every block ends its own deflate stream, so the state is reset for the next. That also
    // clears the window, which is why the dictionary is set again each time; the first block has
    // none.
    inflateReset(&z);
    if (!first && inflateSetDictionary(&z, previous.data(), codec_max_frame) != Z_OK) return 0;
    // Skips the two signature bytes, "CK", that open every MSZIP block.
    z.next_in = const_cast<Bytef*>(b.bytes.data() + 2);
    z.avail_in = static_cast<uInt>(b.bytes.size() - 2);
    z.next_out = output.data();
    z.avail_out = codec_max_frame;
    // The whole block is in memory and the output holds a full frame, so one call must reach the
    // end of the stream; any other result is an error.
    int rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END || codec_max_frame - z.avail_out != b.uncompressed) {
      inflateEnd(&z);
      return 0;
    }
    made += b.uncompressed;
    // The frame just made becomes the next dictionary without a copy, and the old dictionary's
    // buffer takes the next output.
    std::swap(output, previous);
    first = false;
  }
  inflateEnd(&z);
  return made;
}

// ---- processes -------------------------------------------------------------------------

struct ProcessRun {
  bool ok;
  double seconds;
  // ru_maxrss, which Linux gives in KiB.
  long peak_kib;
};

// Children are started by a launcher process forked before the payload is
// made: a child's peak memory counts its parent's memory at the fork, and the
// launcher's is small. Requests and answers go through two pipes.
struct Launcher {
  // The write end of the request pipe and the read end of the answer pipe; -1 until start_launcher
  // has run.
  int to = -1, from = -1;
};
Launcher launcher;

// A pipe may take fewer bytes than offered, hence the loop. A length of 0 succeeds without a
// write, as an empty argument needs.
bool write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
bool read_all(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n) {
    ssize_t r = ::read(fd, p, n);
    // End of file counts as failure too. That is how the launcher learns that the benchmark has
    // ended.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

ProcessRun spawn_and_wait(char** argv) {
  ProcessRun result{false, 0, 0};
  // The clock covers the fork, the program's start and its whole run up to the wait.
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // cabextract -p writes the extracted data to standard output, which is discarded here; error
    // messages still get through.
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, 1);
    ::execvp(argv[0], argv);
    // Reached only when the program could not be started. _exit leaves the stdio buffers inherited
    // from the parent unflushed, and the status 127 makes the run count as failed.
    _exit(127);
  }
  int status = 0;
  struct rusage usage{};
  // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest peak
  // of all children so far.
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = seconds_since(start);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peak_kib = usage.ru_maxrss;
  return result;
}

[[noreturn]] void launcher_loop(int in, int out) {
  for (;;) {
    uint32_t count = 0;
    // A request is the argument count, then a length and the bytes for each argument, without a
    // terminator. run_process writes the same order, so both must change together.
    if (!read_all(in, &count, sizeof count) || count == 0 || count > 64) _exit(0);
    std::vector<std::string> args(count);
    for (std::string& a : args) {
      uint32_t n = 0;
      if (!read_all(in, &n, sizeof n) || n > 65536) _exit(0);
      a.resize(n);
      if (n && !read_all(in, a.data(), n)) _exit(0);
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change until the run is over.
    // The null after them ends the list for execvp.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProcessRun r = spawn_and_wait(argv.data());
    // The result crosses the pipe as raw bytes, so ProcessRun must stay plain data without
    // pointers.
    if (!write_all(out, &r, sizeof r)) _exit(0);
  }
}

bool start_launcher() {
  int requests[2], answers[2];
  if (pipe(requests) != 0 || pipe(answers) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  // Each side closes the pipe ends it does not use. If the launcher kept its copy of the request
  // pipe's write end, it would never see end of file and would outlive the benchmark.
  if (pid == 0) {
    ::close(requests[1]);
    ::close(answers[0]);
    launcher_loop(requests[0], answers[1]);
  }
  ::close(requests[0]);
  ::close(answers[1]);
  launcher.to = requests[1];
  launcher.from = answers[0];
  return true;
}

ProcessRun run_process(const std::vector<std::string>& args) {
  ProcessRun r{false, 0, 0};
  uint32_t count = static_cast<uint32_t>(args.size());
  if (!write_all(launcher.to, &count, sizeof count)) return r;
  for (const std::string& a : args) {
    uint32_t n = static_cast<uint32_t>(a.size());
    if (!write_all(launcher.to, &n, sizeof n) || !write_all(launcher.to, a.data(), n)) return r;
  }
  // The call blocks until the answer is there, so one child runs at a time. After a partial read
  // `r` may be half filled, so a fresh failed result is returned.
  if (!read_all(launcher.from, &r, sizeof r)) return {false, 0, 0};
  return r;
}

std::string self_path() {
  char buffer[4096];
  // readlink adds no terminator, so one byte is kept free for it. If the link cannot be read, the
  // bare name is left for execvp to find in PATH.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "bench_decode";
  buffer[n] = 0;
  return buffer;
}

template <typename F>
double best_of(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    // A single failed run makes the whole result -1, a value no real time can have.
    if (!f()) return -1;
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// A failed time of -1 gives a rate of 0, which print_rate shows as a dash. 48 MiB in 0.25 s are
// 50331648 / 0.25 / 1e6 = 201.3 MB/s.
double mbps(size_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0; }

void print_rate(double rate) {
  if (rate > 0) std::printf(" %9.1f", rate);
  else std::printf(" %9s", "-");
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the launcher and the payload, so that the time and peak memory of such a child
  // are those of the decode alone.
  if (argc == 3 && std::strcmp(argv[1], "--extract") == 0) return reader_extract(argv[2]) ? 0 : 1;
  if (!start_launcher()) {
    std::perror("launcher");
    return 1;
  }

  size_t megabytes = 48;
  int runs = 3;
  std::string dir, only;
  bool keep = false, write_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A number that cannot be read becomes 0 and is raised to the minimum below. An option whose
    // value is missing ends in the usage message.
    if (a == "--mb" && i + 1 < argc) megabytes = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--write-only") write_only = keep = true;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_decode [--mb N] [--runs N] [--dir DIR] [--keep] [--only NAMES] [--write-only]\n");
      return 2;
    }
  }
  // With at least 4 MiB the small payload, a quarter of it, still holds a full 1 MiB slice of the
  // mix.
  if (megabytes < 4) megabytes = 4;
  if (runs < 1) runs = 1;
  if (dir.empty()) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/pendrel-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }
  const std::string self = self_path();
  // If cabextract is not installed, the launcher's child exits with 127 and this is false; its
  // runs are then skipped.
  const bool have_cabextract = run_process({"cabextract", "--version"}).ok;

  const size_t size = megabytes << 20;
  const size_t small_size = size / 4;
  std::printf("payload: %zu MiB (40%% code with calls, 30%% text, 20%% binary, 10%% random); best of %d runs\n",
              megabytes, runs);
  std::printf("MB/s of uncompressed bytes; ratio = ours / reference (above 1: ours faster)\n\n");
  Bytes payload = make_payload(size);
  Bytes small_payload(payload.begin(), payload.begin() + static_cast<long>(small_size));

  const Method methods[] = {
      {"MSZIP", 1, 0}, {"LZX 15", 3, 15}, {"LZX 18", 3, 18}, {"LZX 21", 3, 21}, {"Quantum 21", 2, 21},
  };
  if (!write_only)
    std::printf("%-11s %8s %7s %9s %9s %9s %9s %9s %8s %8s\n", "method", "cab MB", "ratio", "codec", "zlib",
              "reader", "process", "cabextr.", "vs zlib", "vs cabx");
  // Peak memory in KiB per method, gathered during the loop and printed as a second table after
  // the rates.
  struct Memory {
    const char* name;
    long ours_small, ours_large, cab_small, cab_large;
  };
  std::vector<Memory> memory;
  std::vector<std::string> files;
  // Kept outside the loop, so that later rounds find the buffers already allocated and time mostly
  // the decoding.
  Bytes input, output, previous;
  for (const Method& m : methods) {
    std::string tag = m.name;
    for (char& c : tag) c = c == ' ' ? '_' : c;
    // Commas around both sides make whole names match: "LZX_21" is found in ",MSZIP,LZX_21,",
    // while "LZX" alone selects nothing.
    if (!only.empty() && ("," + only + ",").find("," + tag + ",") == std::string::npos) continue;
    std::vector<CabBlock> blocks, small_blocks;
    if (!compress(m, payload, &blocks) || !compress(m, small_payload, &small_blocks)) {
      std::printf("%-11s compression failed\n", m.name);
      continue;
    }
    Bytes cab = make_cabinet(type_word(m), blocks, size);
    Bytes small_cab = make_cabinet(type_word(m), small_blocks, small_size);
    std::string path = dir + "/" + tag + ".cab", small_path = dir + "/" + tag + "_small.cab";
    if (!write_file(path, cab) || !write_file(small_path, small_cab)) {
      std::printf("cannot write %s\n", path.c_str());
      return 1;
    }
    // Remembered for the removal at the end.
    files.push_back(path);
    files.push_back(small_path);
    if (write_only) {
      std::printf("%-11s %s\n", m.name, path.c_str());
      continue;
    }

    // Rounds of every measurement in turn, so that a busy moment of the
    // machine does not fall on one column only; each keeps its best time.
    double codec_s = 1e30, zlib_s = m.method == 1 ? 1e30 : -1, reader_s = 1e30;
    ProcessRun ours{true, 1e30, 0}, cabx{have_cabextract, 1e30, 0};
    for (int round = 0; round < runs; ++round) {
      // A failed decode returns -1, which the minimum then keeps through all later rounds, so the
      // column shows a dash rather than a rate.
      codec_s = std::min(codec_s, best_of(1, [&] { return codec_decode(m, blocks, input, output) == size; }));
      if (m.method == 1)
        zlib_s = std::min(zlib_s, best_of(1, [&] { return zlib_decode(blocks, output, previous) == size; }));
      reader_s = std::min(reader_s, best_of(1, [&] { return reader_extract(path) == 1; }));
      ProcessRun r = run_process({self, "--extract", path});
      // `ok` stays false after one failed round, which hides the time. Time keeps its minimum and
      // memory its maximum.
      ours = {ours.ok && r.ok, std::min(ours.seconds, r.seconds), std::max(ours.peak_kib, r.peak_kib)};
      if (have_cabextract) {
        r = run_process({"cabextract", "-q", "-p", path});
        cabx = {cabx.ok && r.ok, std::min(cabx.seconds, r.seconds), std::max(cabx.peak_kib, r.peak_kib)};
      }
    }
    // Run once, for its peak memory; the time is not used.
    ProcessRun ours_small = run_process({self, "--extract", small_path});
    ProcessRun cabx_small{false, 0, 0};
    if (have_cabextract) cabx_small = run_process({"cabextract", "-q", "-p", small_path});
    double codec_rate = codec_s > 0 ? mbps(size, codec_s) : 0;
    double zlib_rate = zlib_s > 0 ? mbps(size, zlib_s) : 0;
    double reader_rate = reader_s > 0 ? mbps(size, reader_s) : 0;
    double process_rate = ours.ok ? mbps(size, ours.seconds) : 0;
    double cabx_rate = cabx.ok ? mbps(size, cabx.seconds) : 0;
    // The ratio is the cabinet with its headers against the payload: 20 MB for 50.33 MB prints as
    // 39.7%.
    std::printf("%-11s %8.2f %6.1f%%", m.name, static_cast<double>(cab.size()) / 1e6,
                100.0 * static_cast<double>(cab.size()) / static_cast<double>(size));
    print_rate(codec_rate);
    print_rate(zlib_rate);
    print_rate(reader_rate);
    print_rate(process_rate);
    print_rate(cabx_rate);
    // Like is compared with like: the codec with zlib, both in memory, and below it whole process
    // against whole process.
    if (zlib_rate > 0) std::printf(" %8.2f", codec_rate / zlib_rate);
    else std::printf(" %8s", "-");
    if (cabx_rate > 0) std::printf(" %8.2f", process_rate / cabx_rate);
    else std::printf(" %8s", "-");
    std::printf("\n");
    // Shows each row as soon as its method is done, even when the output goes to a pipe or file.
    std::fflush(stdout);
    memory.push_back({m.name, ours_small.peak_kib, ours.peak_kib, cabx_small.peak_kib, cabx.peak_kib});
  }

  if (write_only) return 0;
  std::printf("\npeak memory (KiB, max RSS of the process) for a %zu MiB and a %zu MiB cabinet\n", small_size >> 20,
              size >> 20);
  std::printf("%-11s %12s %12s %12s %12s\n", "method", "ours small", "ours large", "cabextr. sm", "cabextr. lg");
  for (const Memory& mm : memory)
    std::printf("%-11s %12ld %12ld %12ld %12ld\n", mm.name, mm.ours_small, mm.ours_large, mm.cab_small, mm.cab_large);
  if (!have_cabextract) std::printf("(cabextract not found: its columns are empty)\n");

  if (!keep) {
    // The directory goes after its files, since rmdir removes only an empty one; a --dir folder
    // that holds anything else stays.
    for (const std::string& f : files) ::unlink(f.c_str());
    ::rmdir(dir.c_str());
  } else {
    std::printf("\ncabinets kept in %s\n", dir.c_str());
  }
  return 0;
}
