/*
 * Makes seeded test data, runs commands and checks the cabinets that the writer tests produce. The
 * data makers draw from one xorshift generator whose state is local to the call, so the same size
 * and seed give the same bytes on each run. cabextract_check and cabextract_test need the set to
 * be written into the folder beforehand; they run the tool on its first cabinet and return a
 * message, empty on success. walk_cabinet works on bytes in memory and reads the structure without
 * decompressing anything or checking block checksums.
 */
#include "tests/native/cabinet/cab_test_support.h"

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/portable/le_bytes.h"

namespace cabtest {

namespace {

// Zero maps to itself under the shifts and xors, so a zero state is replaced before the step; a
// seed that multiplies out to zero still gives a moving sequence.
uint32_t next_random(uint32_t* state) {
  // xorshift32: enough for test data.
  uint32_t x = *state ? *state : 0x9E3779B9u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

using le_bytes::get16;
using le_bytes::get32;

// Reads a NUL-terminated string at *at and moves *at past the NUL. When the bytes end before a NUL
// it returns 0 and leaves both *at and *text as they were.
int get_text(const std::vector<uint8_t>& b, size_t* at, std::string* text) {
  size_t end = *at;
  while (end < b.size() && b[end]) ++end;
  if (end >= b.size()) return 0;
  text->assign(b.begin() + long(*at), b.begin() + long(end));
  *at = end + 1;
  return 1;
}

}  // namespace

std::vector<uint8_t> text_data(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the ", "setup ", "package ", "installs ", "files ", "into ", "a ", "folder ",
      "and ", "registers ", "its ", "components ", "with ", "Windows. ", "Each ", "cabinet ",
      "holds ", "folders ", "of ", "compressed ", "data; ", "readers ", "follow ", "sets ",
      "across ", "volumes.\r\n", "Shortcut ", "registry ", "value ", "service ", "uninstall ",
      "restart ", "pending ", "operation ", "copy ", "replace ", "version ", "shared ", "library ",
      "count. ", "0x00401000 ", "\"C:\\Program Files\\Pendrel\" ", "<ProgramFiles>\\", "=1\r\n",
  };
  const size_t count = sizeof words / sizeof words[0];
  std::vector<uint8_t> out;
  out.reserve(size + 64);
  uint32_t state = seed * 2654435761u + 1;
  while (out.size() < size) {
    // One draw supplies two indexes below count, and their product over count leans low: 10 and 20
    // out of 44 give 200 / 44 = 4.
    uint32_t r = next_random(&state);
    // Skewed choice: low indexes are common.
    size_t i = (r % count) * ((r >> 8) % count) / count;
    const char* w = words[i];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> random_data(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t state = seed * 747796405u + 7;
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(next_random(&state) >> 13);
  return out;
}

// program_size must not be zero, since the call targets are taken modulo it.
std::vector<uint8_t> x86_data(size_t size, uint32_t seed, uint32_t program_size) {
  static const uint8_t common[] = {0x8B, 0x89, 0x55, 0x8D, 0x83, 0x50, 0x51, 0x56, 0x57, 0xC3,
                                   0x85, 0x74, 0x75, 0x0F, 0x33, 0xFF, 0x6A, 0x68, 0x00, 0x45,
                                   0x04, 0x08, 0x24, 0xEC, 0x5D, 0x90, 0x01, 0xC0};
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  uint32_t state = seed * 2891336453u + 3;
  std::vector<uint32_t> functions;
  for (int i = 0; i < 300; ++i) functions.push_back(next_random(&state) % program_size);
  // A few instruction templates that repeat, as compiled code does.
  std::vector<std::vector<uint8_t>> snippets;
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> s;
    size_t n = 2 + next_random(&state) % 9;
    // The table has no 0xE8, so a snippet cannot add a call opcode by accident.
    for (size_t k = 0; k < n; ++k) s.push_back(common[next_random(&state) % sizeof common]);
    snippets.push_back(s);
  }
  while (out.size() < size) {
    uint32_t r = next_random(&state);
    // A third of the calls pick among the first 20 targets, so some functions are called far more
    // often than others.
    if (r % 5 == 0) {
      // call rel32 to a known function
      uint32_t target = functions[(r >> 8) % (r % 3 == 0 ? 20 : functions.size())];
      // The operand is relative to the E8 byte itself, so adding the position back gives the
      // target, and calls to one function become equal bytes after E8 translation. It wraps for
      // backward calls: target 100 at position 300 gives 0xFFFFFF38.
      uint32_t rel = target - uint32_t(out.size());
      out.push_back(0xE8);
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(rel >> (8 * b)));
    } else if (r % 23 == 1) {
      // an E8 byte that is not a call (operand out of range)
      out.push_back(0xE8);
      // Read as a little-endian operand, the fixed 0xFF and 0x7F in the middle keep its magnitude
      // above eight million whatever the two random bytes are.
      out.push_back(uint8_t(r >> 8));
      out.push_back(0xFF);
      out.push_back(0x7F);
      out.push_back(uint8_t(r >> 16));
    } else {
      const std::vector<uint8_t>& s = snippets[(r >> 4) % snippets.size()];
      out.insert(out.end(), s.begin(), s.end());
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> record_data(size_t size, uint32_t seed) {
  static const char* const names[] = {"alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta"};
  std::vector<uint8_t> out;
  uint32_t state = seed * 40503u + 17;
  for (uint32_t id = 0; out.size() < size; ++id) {
    uint32_t r = next_random(&state);
    // The 24 bytes start as zeros, so a short name is padded and the untouched fields repeat from
    // record to record. As 24 is a multiple of 8, matches between records have offsets that are
    // multiples of 8 too.
    uint8_t record[24] = {};
    std::memcpy(record, names[r % 8], std::strlen(names[r % 8]));
    record[8] = uint8_t(id);
    record[9] = uint8_t(id >> 8);
    record[12] = uint8_t((r >> 8) % 3);
    record[16] = uint8_t(r >> 16);
    out.insert(out.end(), record, record + sizeof record);
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> repetitive_data(size_t size, uint32_t seed) {
  std::vector<uint8_t> base = random_data(4096, seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t state = seed + 11;
  while (out.size() < size) {
    uint32_t r = next_random(&state);
    // Three kinds of piece: a run of 300 to 999 equal bytes, a far copy, or 600 bytes of the base
    // noise. Until 100000 bytes exist, the far copy's share goes to the base noise, which also
    // keeps the subtraction of 50000 from wrapping.
    if (r % 4 == 0) {
      out.insert(out.end(), 300 + r % 700, uint8_t(r >> 24));
    } else if (r % 4 == 1 && out.size() > 100000) {
      // a copy from far back
      size_t from = (r >> 3) % (out.size() - 50000);
      // The source begins more than 50000 bytes back and at most 5999 are copied, so the loop
      // never reads bytes it has just added.
      size_t n = std::min<size_t>(1000 + r % 5000, size - out.size());
      for (size_t k = 0; k < n; ++k) out.push_back(out[from + k]);
    } else {
      // The start is at most 2999, so the 600 bytes end inside the 4096 of base.
      size_t at = (r >> 5) % 3000;
      out.insert(out.end(), base.begin() + long(at), base.begin() + long(at + 600));
    }
  }
  out.resize(size);
  return out;
}

// Standard error is joined to the output so that a failing tool's message reaches the test log.
// Returns -1 when the shell cannot be started or ends by a signal; a program that is not found
// gives the shell's nonzero status.
int run(const std::string& command, std::string* output) {
  output->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// *ok tells an empty file (1, no bytes) from one that cannot be opened or read (0). After a read
// error the bytes read so far are still returned.
std::vector<uint8_t> read_file(const std::string& path, int* ok) {
  std::vector<uint8_t> bytes;
  *ok = 0;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  *ok = !ferror(f);
  fclose(f);
  return bytes;
}

int write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  size_t n = fwrite(bytes.data(), 1, bytes.size(), f);
  // Buffered bytes may be written only at the close, so a full disk can show up here; the close
  // result counts as much as the fwrite count.
  int closed = fclose(f) == 0;
  return closed && n == bytes.size();
}

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes: the string is closed, an escaped
    // quote added and the string reopened, so it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string cabextract_check(const CabDescription& description, const CabSet& set,
                             const std::string& folder) {
  std::string out = folder + "/out";
  std::filesystem::create_directories(out);
  std::string log;
  int status = run("cabextract -q -d " + quote(out) + " " + quote(folder + "/" + set.cabinets[0].name), &log);
  if (status != 0) return "cabextract failed (" + std::to_string(status) + "): " + log;
  for (const CabFile& f : description.files) {
    std::string name = f.name;
    // Names in the description use backslashes between folders, while the extracted tree on disk
    // uses slashes.
    std::replace(name.begin(), name.end(), '\\', '/');
    int ok = 0;
    std::vector<uint8_t> got = read_file(out + "/" + name, &ok);
    if (!ok) return "cabextract did not make " + f.name + "; log: " + log;
    if (got != f.data)
      return "cabextract gave other bytes for " + f.name + " (" + std::to_string(got.size()) +
             " bytes, expected " + std::to_string(f.data.size()) + ")";
  }
  return "";
}

std::string cabextract_test(const CabSet& set, const std::string& folder) {
  std::string log;
  int status = run("cabextract -t " + quote(folder + "/" + set.cabinets[0].name), &log);
  // Both the exit status and the closing line must agree before the test counts as passed.
  if (status != 0 || log.find("All done, no errors.") == std::string::npos)
    return "cabextract -t: " + log;
  return "";
}

// Returns 0 at the first entry that does not fit, with *w filled as far as the walk came, so
// callers use it only after a 1.
int walk_cabinet(const std::vector<uint8_t>& b, Walk* w) {
  *w = Walk();
  if (b.size() < 36 || std::memcmp(b.data(), "MSCF", 4) != 0) return 0;
  w->size = get32(b, 8);
  uint32_t files_at = get32(b, 16);
  uint16_t folders = get16(b, 26), files = get16(b, 28);
  w->flags = get16(b, 30);
  w->set_id = get16(b, 32);
  w->index = get16(b, 34);
  size_t at = 36;
  uint32_t folder_reserve = 0, data_reserve = 0;
  // Flag 4 adds four bytes of reserve sizes at 36. The header's own reserve follows them and is
  // skipped; the other two sizes widen each folder entry and each data block header.
  if (w->flags & 4) {
    if (b.size() < 40) return 0;
    at = 40 + get16(b, 36);
    folder_reserve = b[38];
    data_reserve = b[39];
  }
  std::string disk;
  // Each neighbour is a cabinet name followed by a disk name. The disk name is dropped but has to
  // be read, because the folder entries begin right after it.
  if ((w->flags & 1) && !(get_text(b, &at, &w->previous_name) && get_text(b, &at, &disk))) return 0;
  if ((w->flags & 2) && !(get_text(b, &at, &w->next_name) && get_text(b, &at, &disk))) return 0;
  for (uint16_t i = 0; i < folders; ++i) {
    if (at + 8 + folder_reserve > b.size()) return 0;
    WalkFolder f;
    uint32_t data_at = get32(b, at);
    uint16_t blocks = get16(b, at + 4);
    f.type_word = get16(b, at + 6);
    at += 8 + folder_reserve;
    // A folder entry gives only the start of its data and a block count, so each block is found by
    // stepping over the one before: 8 bytes of header, the reserve, then cb_data bytes.
    for (uint16_t k = 0; k < blocks; ++k) {
      if (data_at + 8 + data_reserve > b.size()) return 0;
      WalkBlock block{get16(b, data_at + 4), get16(b, data_at + 6)};
      data_at += 8 + data_reserve + block.cb_data;
      if (data_at > b.size()) return 0;
      f.blocks.push_back(block);
    }
    w->folders.push_back(f);
  }
  at = files_at;
  for (uint16_t i = 0; i < files; ++i) {
    if (at + 16 > b.size()) return 0;
    WalkFile f;
    f.size = get32(b, at);
    f.offset = get32(b, at + 4);
    f.folder = get16(b, at + 8);
    at += 16;
    if (!get_text(b, &at, &f.name)) return 0;
    w->files.push_back(f);
  }
  return 1;
}

}  // namespace cabtest
