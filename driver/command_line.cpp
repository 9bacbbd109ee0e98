#include "driver/command_line.h"

#include <cstring>

#include "base/text_case.h"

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

bool is_continuation(const char* at) { return at[0] == '-' && at[1] == 's' && at[2] == ' '; }

// The end of the word at `at`: the first blank outside double quotes, or
// the end of the line. A "-s " outside quotes before it ends the reading:
// *continuation points after it.
const char* word_end(const char* at, const char** continuation) {
  bool quoted = false;
  for (; *at != '\0'; ++at) {
    if (*at == '"') quoted = !quoted;
    if (quoted) continue;
    if (is_continuation(at)) {
      *continuation = at + 3;
      return at;
    }
    if (is_blank(*at)) break;
  }
  return at;
}

// The value in [start, end): plain, or in double quotes with nothing
// after the closing one (a quote left open runs to the end). 0 when it is
// empty or does not fit `capacity`; `out` is then empty.
int take_value(const char* start, const char* end, char* out, size_t capacity) {
  out[0] = '\0';
  if (start < end && *start == '"') {
    ++start;
    const char* close = static_cast<const char*>(std::memchr(start, '"', static_cast<size_t>(end - start)));
    if (close != nullptr) {
      if (close + 1 != end) return 0;
      end = close;
    }
  }
  const size_t length = static_cast<size_t>(end - start);
  if (length == 0 || length >= capacity) return 0;
  std::memcpy(out, start, length);
  out[length] = '\0';
  return 1;
}

enum SwitchKind {
  switch_quiet,
  switch_no_restart,
  switch_folder_rest,   // /D=: the rest of the line
  switch_folder,        // /DIR=value
  switch_folder_first,
  switch_log,           // /LOG=value
  switch_log_word,      // -log VALUE, /log VALUE
  switch_help,
  switch_accepted,      // no effect of its own
};

struct Switch {
  const char* name;  // a name ending in '=' is followed by its value
  SwitchKind kind;
};

// The names of NSIS, Inno Setup and the platform's installer service, and
// the stub's own "-log".
const Switch switches[] = {
    {"/S", switch_quiet},          {"/Q", switch_quiet},
    {"/QN", switch_quiet},         {"/QUIET", switch_quiet},
    {"/SILENT", switch_quiet},     {"/VERYSILENT", switch_quiet},
    {"/SUPPRESSMSGBOXES", switch_accepted},
    {"/NORESTART", switch_no_restart},
    {"/D=", switch_folder_rest},   {"/DIR=", switch_folder},
    {"/FORCEDIR", switch_folder_first},
    {"/LOG=", switch_log},         {"/LOG", switch_log_word},
    {"-log", switch_log_word},
    {"/?", switch_help},           {"/H", switch_help},
    {"/HELP", switch_help},
};

// The switch the word [at, end) is, or null.
const Switch* find_switch(const char* at, const char* end) {
  const size_t length = static_cast<size_t>(end - at);
  for (const Switch& s : switches) {
    const size_t name_length = std::strlen(s.name);
    const bool valued = s.name[name_length - 1] == '=';
    if (valued ? length >= name_length && same_span_ignoring_case(at, name_length, s.name, name_length)
               : same_span_ignoring_case(at, length, s.name, name_length))
      return &s;
  }
  return nullptr;
}

void mark_wrong(CommandLine* out, const char* at, const char* end) {
  if (out->wrong) return;  // the first one is told
  out->wrong = 1;
  size_t length = static_cast<size_t>(end - at);
  if (length >= sizeof out->wrong_word) length = sizeof out->wrong_word - 1;
  std::memcpy(out->wrong_word, at, length);
  out->wrong_word[length] = '\0';
}

const char* skip_blanks(const char* at) {
  while (is_blank(*at)) ++at;
  return at;
}

// The path of "-log" in the next word; returns where reading goes on.
const char* read_log_word(const char* at, CommandLine* out) {
  out->log_given = 1;
  const char* start = skip_blanks(at);
  const char* end = word_end(start, &out->continuation);
  take_value(start, end, out->log_path, sizeof out->log_path);
  return end;
}

}  // namespace

void read_command_line(const char* arguments, CommandLine* out) {
  *out = CommandLine{};
  if (arguments == nullptr) return;
  const char* at = arguments;
  while (out->continuation == nullptr) {
    at = skip_blanks(at);
    if (*at == '\0') return;
    // "/D=" takes the rest of the line, blanks and any "-s " included.
    if (starts_with_ignoring_case(at, "/D=")) {
      const char* end = at + std::strlen(at);
      while (end > at && is_blank(end[-1])) --end;
      out->folder_given = take_value(at + 3, end, out->folder, sizeof out->folder);
      if (!out->folder_given) mark_wrong(out, at, end);
      return;
    }
    const char* end = word_end(at, &out->continuation);
    // A "-s " ends the reading, also one that ends a word ("x-s "): what
    // stands before it in that word is no switch.
    if (out->continuation != nullptr) break;
    // "-s" without a space after it is no continuation run, and no switch
    // either: a normal run, as if it were not there.
    if (end - at == 2 && at[0] == '-' && at[1] == 's') {
      at = end;
      continue;
    }
    // A switch in quotes as a whole ("/D=C:\My Tools"), as scripts quote
    // an argument with blanks, is the switch inside them.
    const char* word = at;
    const char* word_stop = end;
    if (end - at >= 3 && at[0] == '"' && at[1] == '/' && end[-1] == '"') ++word, --word_stop;
    const Switch* s = find_switch(word, word_stop);
    if (s == nullptr) {
      mark_wrong(out, at, end);
      at = end;
      continue;
    }
    const char* value = word + std::strlen(s->name);
    switch (s->kind) {
      case switch_quiet: out->quiet = 1; break;
      case switch_no_restart: out->no_restart = 1; break;
      case switch_folder_first: out->folder_first = 1; break;
      case switch_help: out->help = 1; break;
      case switch_accepted: break;
      case switch_folder_rest:  // in quotes as a whole; else read above
      case switch_folder:
        out->folder_given = take_value(value, word_stop, out->folder, sizeof out->folder);
        if (!out->folder_given) mark_wrong(out, at, end);
        break;
      case switch_log:
        out->log_given = 1;
        if (!take_value(value, word_stop, out->log_path, sizeof out->log_path)) mark_wrong(out, at, end);
        break;
      case switch_log_word:
        // The path is the next word: a blank must follow.
        if (!is_blank(*end)) {
          mark_wrong(out, at, end);
          break;
        }
        end = read_log_word(end, out);
        break;
    }
    at = end;
  }
}

const char* command_line_help() {
  // Short lines: a message box wraps long ones where it likes.
  return "Switches of this setup program (either case):\r\n"
         "\r\n"
         "/S, /quiet, /q, /qn, /SILENT, /VERYSILENT\r\n"
         "    quiet: no window, every default taken\r\n"
         "/D=folder (last), /DIR=\"folder\"\r\n"
         "    the install folder\r\n"
         "/FORCEDIR\r\n"
         "    that folder over a previous installation's\r\n"
         "/NORESTART\r\n"
         "    never restart Windows (ends with 3010)\r\n"
         "-log file, /LOG=file\r\n"
         "    a log of the run\r\n"
         "/SUPPRESSMSGBOXES\r\n"
         "    accepted (quiet shows none)\r\n"
         "/?, /HELP\r\n"
         "    this list\r\n";
}
