// A folder-token expander for the tests: a few tokens with fixed folders.
#pragma once

#include <cstring>
#include <string>

inline const char* fake_expand(const char* text, int* flag, void*) {
  // Static because the caller gets a pointer into it; the next unknown token overwrites that text.
  static std::string result;
  static const std::string long_folder = "C:\\" + std::string(300, 'L');
  struct Token {
    const char* name;
    const char* folder;
    int mark;
  };
  static const Token tokens[] = {
      {"<ProgramFiles>", "C:\\Program Files", 0},
      {"<Temp>", "C:\\work\\", 0},
      {"<Sys64>", "C:\\windows\\system32", 1},
  };
  // The token runs through its first '>', so "<Temp>\x" gives length 6; text without '>' is taken
  // whole.
  const char* close = std::strchr(text, '>');
  size_t length = close != nullptr ? static_cast<size_t>(close - text) + 1 : std::strlen(text);
  for (const Token& t : tokens)
    if (std::strlen(t.name) == length && strncmp(t.name, text, length) == 0) {
      // The flag is set but not cleared here, so the caller has to start it at 0.
      if (flag != nullptr && t.mark) *flag = 1;
      return t.folder;
    }
  if (length == 6 && strncmp(text, "<Long>", 6) == 0) return long_folder.c_str();
  result.assign(text, length);  // unknown tokens give their own text
  return result.c_str();
}
