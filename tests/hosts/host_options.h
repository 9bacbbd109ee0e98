// Command-line options of the test hosts: "HOST COMMAND [--name value]
// [--flag] ...", options from argv[2] on (from argv[`first`] for a host
// without a command).
#pragma once

#include <cstdlib>
#include <cstring>

// The value after --name, or null.
inline const char* option(int argc, char** argv, const char* name, int first = 2) {
  for (int i = first; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

// 1 when --name is given.
inline int has_flag(int argc, char** argv, const char* name, int first = 2) {
  for (int i = first; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return 1;
  return 0;
}

// A heap copy of `text` (for the run state's lists, which the stub's code
// frees with std::free).
inline char* heap_copy(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}
