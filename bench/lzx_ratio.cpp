// Compression of the cabinet writer's methods on the files given, against
// zlib's deflate -9 over the whole file. Prints one line per file and method:
// size in, size out, ratio, time. Not a test.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builder/cabwriter/folder_codec.h"

namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does, so the caller
// cannot tell the two apart.
std::vector<uint8_t> read_all(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// compressBound gives the worst-case size, so compress2 has room for data that does not shrink.
// out_size goes in as the capacity and comes back as the length written; 0 marks a failure, since
// even empty input makes a few bytes of zlib stream.
size_t deflate9(const std::vector<uint8_t>& in) {
  uLongf out_size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(out_size);
  if (compress2(out.data(), &out_size, in.data(), uLong(in.size()), 9) != Z_OK) return 0;
  return out_size;
}

// The speed counts input bytes: 1000000 in and 250000 out over 0.5 s prints 25.00% and 2.0 MB/s.
// Empty input and a zero time print 0 rather than divide by zero.
void report(const char* name, const char* method, size_t in, size_t out, double seconds) {
  std::printf("%-28s %-16s %10zu -> %10zu  %6.2f%%  %7.2fs  %6.1f MB/s\n", name, method, in, out,
              in ? 100.0 * double(out) / double(in) : 0.0, seconds,
              seconds > 0 ? double(in) / seconds / 1e6 : 0.0);
}

void run_method(const char* name, const std::vector<uint8_t>& data, const char* label,
                const CabFolder& entry) {
  auto start = std::chrono::steady_clock::now();
  std::vector<CabBlock> blocks;
  std::string error;
  // A failed method prints its error in place of its row, and main goes on with the next method.
  if (!compress_folder(entry, data.data(), data.size(), &blocks, &error)) {
    std::printf("%s: %s\n", name, error.c_str());
    return;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t out = 0;
  for (const CabBlock& b : blocks) out += b.bytes.size() + 8;  // with CFDATA headers
  report(name, label, data.size(), out, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int level = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--level=", 8) == 0) {
      // Arguments are taken in order, so a level holds for the files named after it. Only the LZX
      // runs use it; MSZIP keeps the default of CabFolder.
      level = std::atoi(argv[i] + 8);
      continue;
    }
    std::vector<uint8_t> data = read_all(argv[i]);
    const char* name = std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i];
    auto start = std::chrono::steady_clock::now();
    size_t z = deflate9(data);
    report(name, "zlib -9 (whole)", data.size(), z,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    CabFolder mszip;
    mszip.method = cab_method_mszip;
    run_method(name, data, "MSZIP", mszip);
    // Four LZX runs per file, each window size without and with E8 translation, labelled from
    // "LZX:16" to "LZX:21 E8".
    for (int bits : {16, 21}) {
      for (int e8 : {0, 1}) {
        CabFolder lzx;
        lzx.method = cab_method_lzx;
        lzx.lzx_window_bits = bits;
        lzx.level = level;
        lzx.e8_translation_size = e8 ? 12000000 : 0;
        std::string label = "LZX:" + std::to_string(bits) + (e8 ? " E8" : "");
        run_method(name, data, label.c_str(), lzx);
      }
    }
  }
  return 0;
}
