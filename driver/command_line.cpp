#include "driver/command_line.h"

#include <cstring>

const char* continuation_path(const char* command_line) {
  if (command_line == nullptr) return nullptr;
  const char* found = std::strstr(command_line, "-s ");
  return found != nullptr ? found + 3 : nullptr;
}
