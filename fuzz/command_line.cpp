// Fuzzes the command line's reading: every value always fits its buffer and
// is NUL-ended, the continuation path lies inside the line, and a "-s "
// before any switch's value still starts the continuation run there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/command_line.h"

namespace {

void check_text(const char* text, size_t capacity) {
  if (std::memchr(text, '\0', capacity) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));
  CommandLine c;
  read_command_line(line.c_str(), &c);
  check_text(c.folder, sizeof c.folder);
  check_text(c.log_path, sizeof c.log_path);
  check_text(c.wrong_word, sizeof c.wrong_word);
  if (c.continuation != nullptr &&
      (c.continuation < line.c_str() + 3 || c.continuation > line.c_str() + line.size() ||
       std::strncmp(c.continuation - 3, "-s ", 3) != 0))
    std::abort();
  // A line that begins with "-s " is the continuation run, whatever follows.
  if (line.compare(0, 3, "-s ") == 0 && c.continuation != line.c_str() + 3) std::abort();
  // Without a quote and without "/D=" or a log switch, the literal rule holds:
  // the first "-s " anywhere.
  std::string folded = line;
  for (char& ch : folded) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  if (line.find('"') == std::string::npos && line.find('/') == std::string::npos &&
      folded.find("-log") == std::string::npos) {
    const char* first = continuation_path(line.c_str());
    if (first != c.continuation) std::abort();
  }
  if (c.wrong && c.wrong_word[0] == '\0') std::abort();
  return 0;
}
