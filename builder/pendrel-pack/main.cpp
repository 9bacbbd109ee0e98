// pendrel-pack: builds a setup program from a package description, and lists
// what a setup program holds.
//
//   pendrel-pack [--stub STUB.exe] [-o SETUP.exe] [--setup-data FILE] [--piece-size N]
//                [--raw-setup-data FILE] [--threads N] [--folder-size N] [--uninstaller FILE]
//                [--quiet] DESCRIPTION.json
//   pendrel-pack --list SETUP.exe|SETUP.dat
//   pendrel-pack --fields | --slots
//   pendrel-pack --help | --version
//
// Exit codes: 0 done, 1 the description or an input is bad (nothing is
// written), 2 wrong command line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "builder/package_build.h"
#include "builder/package_description.h"
#include "builder/package_listing.h"
#include "builder/shipped_program.h"
#include "builder/source_date.h"
#include "pendrel_version.h"

namespace fs = std::filesystem;

// Returns 1 with the whole file in *out, replacing what was there, or 0 when the file can't be
// opened, which leaves *out as it was. An empty file counts as success and gives an empty vector.
static int read_file(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return 1;
}

static const char usage_text[] =
    "usage: pendrel-pack [--stub STUB.exe] [-o SETUP.exe] [--setup-data FILE] [--piece-size N]\n"
    "                    [--raw-setup-data FILE] [--threads N] [--folder-size N]\n"
    "                    [--uninstaller FILE] [--quiet] DESCRIPTION.json\n"
    "       pendrel-pack --list SETUP.exe|SETUP.dat\n"
    "       pendrel-pack --fields | --slots\n"
    "       pendrel-pack --help | --version\n";

// A wrong command line.
static int usage() {
  std::fprintf(stderr, "%sTry 'pendrel-pack --help' for the options.\n", usage_text);
  return 2;
}

static int help() {
  std::printf("%s\n", usage_text);
  std::printf(
      "Builds a setup program (the stub with the setup data and the payload as\n"
      "resources) from a package description (docs/package-format.md), or lists\n"
      "what a setup program holds. Nothing is written unless everything builds.\n"
      "\n"
      "  --stub STUB.exe         the stub to build on (else the description's \"stub\",\n"
      "                          else the pendrel-stub.exe built or installed with this tool)\n"
      "  -o, --output SETUP.exe  the setup program to write (else \"output\")\n"
      "  --setup-data FILE       also write the bare setup data file to FILE\n"
      "  --piece-size N          payload piece size in bytes (else \"piece_size\")\n"
      "  --raw-setup-data FILE   pack FILE's bytes as the setup data file instead\n"
      "  --threads N             compress on N threads (default: the processors, at\n"
      "                          most 4); the output is the same for every N\n"
      "  --folder-size N         start a new payload folder after the file that brings\n"
      "                          one to N uncompressed bytes (default: 2147450880,\n"
      "                          what a folder addresses)\n"
      "  --uninstaller FILE      the uninstaller program a package carries when its\n"
      "                          \"uninstaller\" names none (else the pendrel-uninstall.exe\n"
      "                          beside the stub, or shipped with this tool)\n"
      "  --quiet                 no progress line on a terminal\n"
      "  --list FILE             list a setup program or a bare setup data file (each\n"
      "                          payload folder's compression; \"(default)\" marks\n"
      "                          the builder's own message texts and captions)\n"
      "  --fields                list every setting: name, offset, size, kind\n"
      "  --slots                 list the string table's slots in file order\n"
      "  --help                  show this help and exit\n"
      "  --version               show the version and exit\n"
      "\n"
      "Exit status: 0 done, 1 a bad description or input (nothing written),\n"
      "2 a wrong command line.\n"
      "\n"
      "Environment:\n"
      "  PENDREL_STUB_DIR        the folder of pendrel-stub.exe when neither --stub\n"
      "                          nor \"stub\" names a stub (else it is looked for in\n"
      "                          the build tree, in ../share/pendrel/ and beside\n"
      "                          this tool)\n"
      "  SOURCE_DATE_EPOCH       no time in the package is later than it\n");
  return 0;
}

static int version() {
  std::printf("pendrel-pack %s\n", PENDREL_VERSION_TEXT);
  return 0;
}

// Returns 1, the exit code for bad input, so that a caller can report and leave in one step with
// "return fail(...)". `where` is usually the path the error is about.
static int fail(const std::string& where, const std::string& error) {
  std::fprintf(stderr, "pendrel-pack: %s: %s\n", where.c_str(), error.c_str());
  return 1;
}

// The uninstaller a package carries when its description names none:
// `given` (--uninstaller), else the one beside the stub the package is
// built on, else the shipped one. false after telling where it looked.
static bool carry_own_uninstaller(PackageModel* model, const std::string& description, const std::string& stub,
                                  const std::string& given) {
  const char* name = "pendrel-uninstall.exe";
  std::string path = given, looked;
  if (path.empty() && !stub.empty()) path = (fs::absolute(stub).parent_path() / name).lexically_normal().string();
  if (path.empty()) path = find_shipped_program(name, &looked);
  std::vector<uint8_t> program;
  if (path.empty() || !read_file(path, &program)) {
    std::string where = path.empty() ? " (" + std::string(name) + " is not at " + looked + ")"
                                     : " at " + path + (given.empty() ? " (beside the stub)" : "");
    return fail(description, "no uninstaller program" + where +
                                 ": give --uninstaller FILE or \"uninstaller\": {\"program\": ...}"),
           false;
  }
  if (program.size() < 2 || program[0] != 'M' || program[1] != 'Z') return fail(path, "not a Windows program"), false;
  model->blocks[uninstaller_program_block].assign(program.begin(), program.end());
  return true;
}

static int list(const std::string& path) {
  std::vector<uint8_t> file;
  if (!read_file(path, &file)) return fail(path, "cannot read the file");
  std::string text, error;
  // The listing is built in full before anything is printed, so a file that can't be listed gives
  // only the error and no partial text.
  if (!list_package(file, &text, &error)) return fail(path, error);
  std::fputs(text.c_str(), stdout);
  return 0;
}

// A count option's value: 1 to max.
static bool count_value(const char* text, long long max, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(text, &end, 10);
  // The test of *text catches an empty argument, for which strtoll stops at once and *end is
  // already zero. "8x" fails because `end` stops at the x, and a number too long for strtoll comes
  // back as the largest long long, which is above `max`. *value is written even when the answer is
  // false.
  return *text && !*end && *value > 0 && *value <= max;
}

// The progress line: bytes done of total, rate, time left; redrawn in place
// at most a few times a second.
struct ProgressLine {
  // The clock starts when the object is made, so main creates it just before packing; made
  // earlier, it would count other work and show too low a rate.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown{};
  bool drawn = false;

  void show(uint64_t done, uint64_t total) {
    auto now = std::chrono::steady_clock::now();
    // The first call and the call that reaches the total get past this test whatever the time, so
    // the line appears at once and ends on the final figures. Calls in between are dropped until
    // 250 ms have passed since the last drawing.
    if (drawn && done < total && now - shown < std::chrono::milliseconds(250)) return;
    shown = now;
    drawn = true;
    double seconds = std::chrono::duration<double>(now - start).count();
    double rate = seconds > 0 ? done / seconds : 0;
    // With 50 of 200 MB done after 10 seconds, the rate is 5 MB/s and the 150 MB left take 30
    // seconds, shown as 0:30. Adding 0.5 rounds to the nearest second. While nothing is done the
    // rate is 0, and the test avoids dividing by it.
    long left = rate > 0 ? static_cast<long>((total - done) / rate + 0.5) : 0;
    // The carriage return goes back to the start of the same line, and the two trailing spaces
    // cover characters left from a slightly longer one. A MB here is 1,000,000 bytes.
    std::fprintf(stderr, "\rpendrel-pack: %.1f of %.1f MB, %.1f MB/s, %ld:%02ld left  ", done / 1e6, total / 1e6,
                 rate / 1e6, left / 60, left % 60);
    std::fflush(stderr);
  }
  void end() {
    if (drawn) std::fputs("\n", stderr);
  }
};

int main(int argc, char** argv) {
  std::string stub, output, setup_data, raw_setup_data, description, uninstaller;
  long piece_size = -1;
  PackOptions pack;
  // Four threads keep the peak memory below 200 MB at the slowest efforts.
  pack.threads = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--help") return help();
    if (a == "--version") return version();
    if (a == "--list") return has_value && i + 2 == argc ? list(argv[i + 1]) : usage();
    if (a == "--fields" || a == "--slots") {
      if (argc != 2) return usage();
      std::fputs((a == "--fields" ? settings_field_table() : string_slot_table()).c_str(), stdout);
      return 0;
    }
    if ((a == "--stub" || a == "-o" || a == "--output" || a == "--setup-data" || a == "--piece-size" ||
         a == "--raw-setup-data" || a == "--threads" || a == "--folder-size" || a == "--uninstaller") && !has_value)
      return usage();
    long long value = 0;
    if (a == "--quiet") quiet = true;
    else if (a == "--threads") {
      if (!count_value(argv[++i], 256, &value)) return usage();
      pack.threads = static_cast<int>(value);
    } else if (a == "--folder-size") {
      if (!count_value(argv[++i], cabinet_max_folder_size, &value)) return usage();
      pack.folder_size = static_cast<uint64_t>(value);
    } else if (a == "--stub") stub = argv[++i];
    else if (a == "-o" || a == "--output") output = argv[++i];
    else if (a == "--setup-data") setup_data = argv[++i];
    else if (a == "--raw-setup-data") raw_setup_data = argv[++i];
    else if (a == "--uninstaller") uninstaller = argv[++i];
    else if (a == "--piece-size") {
      char* end = nullptr;
      piece_size = std::strtol(argv[++i], &end, 10);
      if (*end || piece_size <= 0 || piece_size > 0x7FFFFFFF) return usage();
    } else if (!a.empty() && a[0] == '-') return usage();
    else if (description.empty()) description = a;
    else return usage();
  }
  if (description.empty()) return usage();
  int64_t epoch;
  std::string epoch_error;
  if (source_date_epoch(&epoch, &epoch_error) < 0) return fail("pendrel-pack", epoch_error);

  std::vector<uint8_t> text;
  if (!read_file(description, &text)) return fail(description, "cannot read the description");
  PackageModel model;
  std::string error;
  fs::path base = fs::absolute(description).parent_path();
  std::vector<std::string> warnings;
  if (!read_package_description(std::string(text.begin(), text.end()), base.string(), &model, &error, &warnings))
    return fail(description, error);
  for (const std::string& w : warnings) std::fprintf(stderr, "pendrel-pack: %s: warning: %s\n", description.c_str(), w.c_str());
  if (piece_size > 0) model.payload.piece_size = static_cast<uint32_t>(piece_size);
  if (!raw_setup_data.empty()) {
    if (!read_file(raw_setup_data, &model.raw_setup_data)) return fail(raw_setup_data, "cannot read the file");
    model.use_raw_setup_data = true;
  }
  if (stub.empty()) stub = model.stub;
  if (output.empty()) output = model.output;

  if (output.empty() && setup_data.empty())
    return fail(description, "nothing to write: give -o (or \"output\"), or --setup-data");
  std::vector<uint8_t> stub_bytes;
  if (!output.empty()) {
    std::string looked;
    if (stub.empty()) stub = find_shipped_program("pendrel-stub.exe", &looked);
    if (stub.empty())
      return fail(description, "no stub program: give --stub, \"stub\" or " + std::string(shipped_programs_variable) +
                                   " (pendrel-stub.exe is not at " + looked + ")");
    if (!read_file(stub, &stub_bytes)) return fail(stub, "cannot read the stub program");
  }
  if (model.carries_own_uninstaller && !carry_own_uninstaller(&model, description, stub, uninstaller)) return 1;
  // The program, and the cabinets and volume folders that go beside it; the
  // payload streams through the compressor into the files.
  ProgressLine line;
  if (!quiet && isatty(2)) pack.progress = [&](uint64_t done, uint64_t total) { line.show(done, total); };
  if (!output.empty()) {
    int ok = pack_package(model, stub_bytes, output, pack, &error);
    line.end();
    if (!ok) return fail(description, error);
  }
  if (!setup_data.empty() && !write_output_file(setup_data, setup_data_bytes(model), &error))
    return fail(setup_data, error);
  return 0;
}
