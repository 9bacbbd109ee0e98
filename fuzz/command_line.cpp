// Fuzzes the command line's run-log option with the continuation rule: the
// path always fits its buffer and is NUL-ended, the rest lies inside the
// line, and an option never hides a "-s " that stands before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t capacity = 1 + data[0] % 40;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line = line.substr(0, line.find('\0'));
  char* path = static_cast<char*>(std::malloc(capacity));
  int found = 0;
  const char* rest = read_log_option(line.c_str(), path, capacity, &found);
  if (std::strlen(path) >= capacity) std::abort();
  if (rest < line.c_str() || rest > line.c_str() + line.size()) std::abort();
  const char* whole = continuation_path(line.c_str());
  const char* after = continuation_path(rest);
  // A "-s " before the option still starts the continuation run there.
  if (whole != nullptr && line.find("-s ") < line.find("-log") && after != whole) std::abort();
  if (!found && rest != line.c_str()) std::abort();
  std::free(path);
  return 0;
}
