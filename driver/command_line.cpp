/*
 * Finds options in the command line by moving pointers through the caller's text; only the log
 * path is copied. The steps build on each other: command_arguments drops the program name,
 * read_log_option takes out the log option, and continuation_path can then search the rest.
 */
#include "driver/command_line.h"

#include <cstring>

const char* command_arguments(const char* line) {
  bool quoted = false;
  // For "C:\My Files\setup.exe" in quotes followed by -s D:\x, the blank inside the quotes does
  // not end the name. The unsigned cast keeps characters from 0x80 up from counting as control
  // characters.
  while (*line != '\0' && (static_cast<unsigned char>(*line) > ' ' || quoted)) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (*line != '\0' && static_cast<unsigned char>(*line) <= ' ') ++line;
  return line;
}

const char* continuation_path(const char* command_line) {
  if (command_line == nullptr) return nullptr;
  const char* found = std::strstr(command_line, "-s ");
  return found != nullptr ? found + 3 : nullptr;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first "-log" word followed by a blank, or null.
const char* find_log_word(const char* line) {
  for (const char* at = std::strstr(line, "-log"); at != nullptr; at = std::strstr(at + 1, "-log")) {
    // The start test guards at[-1]. at[4] is at worst the terminator, which is not blank, so
    // "-log" at the very end does not count; nor does "-logs".
    if ((at == line || is_blank(at[-1])) && is_blank(at[4])) return at;
  }
  return nullptr;
}

}  // namespace

const char* read_log_option(const char* command_line, char* path, size_t capacity, int* found) {
  *found = 0;
  if (capacity > 0) path[0] = '\0';
  if (command_line == nullptr) return nullptr;
  const char* option = find_log_word(command_line);
  const char* continuation = std::strstr(command_line, "-s ");
  if (option == nullptr || (continuation != nullptr && continuation < option)) return command_line;
  *found = 1;
  const char* start = option + 4;
  while (is_blank(*start)) ++start;
  const bool quoted = *start == '"';
  if (quoted) ++start;
  // A plain path ends at a "-s " as well: the continuation run's switch
  // counts wherever it stands outside quotes.
  const char* limit = quoted || continuation == nullptr ? nullptr : continuation;
  const char* end = start;
  while (*end != '\0' && end != limit && (quoted ? *end != '"' : !is_blank(*end))) ++end;
  const size_t length = static_cast<size_t>(end - start);
  // The terminator needs a byte too: with capacity 260, 259 characters fit, and a longer path
  // stays empty although *found is 1.
  if (length < capacity) {
    std::memcpy(path, start, length);
    path[length] = '\0';
  }
  return quoted && *end == '"' ? end + 1 : end;
}
