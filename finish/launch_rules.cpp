/*
 * Decides which program entries apply and turns their texts into parts that can be launched. The
 * two condition tests are plain lookups on values the caller supplies. The splitters return spans
 * that point into the caller's text without a NUL of their own, so that text must outlive them. A
 * component's options span then goes through parse_component_options, and its arguments end up in
 * component_command. Nothing is shared between calls, and functions that fill a buffer report a
 * lack of room by returning 0.
 */
#include "finish/launch_rules.h"

#include <cstring>

#include "actions/row_text.h"
#include "base/text_case.h"
#include "base/windows_versions.h"

namespace {

// Both ends belong to the range, so a single version is written as the same value twice.
struct OsRange {
  int32_t first;
  int32_t last;
};

// Conditions 1 to 16, by value - 1. Every later value (and 0) always holds.
constexpr int32_t no_limit = 0x7FFFFFFF;
// The position in the table is the condition's value less 1: condition 6 reads entry 5 and holds
// from windows_2000 to windows_xp. Inserting or reordering entries changes what stored conditions
// mean, and the ranges rely on the version values rising with the age order used here.
constexpr OsRange os_condition_ranges[] = {
    {windows_95, windows_95},             {windows_98_me, windows_98_me},
    {windows_unknown, windows_98_me},     {windows_2000, windows_2000},
    {windows_xp, windows_xp},             {windows_2000, windows_xp},
    {windows_server_2003, windows_server_2003}, {windows_2000, windows_server_2003},
    {windows_vista, windows_vista},       {windows_2000, windows_vista},
    {windows_7, windows_7},               {windows_2000, no_limit},
    {windows_8, windows_8},               {windows_2000, no_limit},
    {windows_10, windows_10},             {windows_2000, no_limit},
};
constexpr uint32_t os_condition_count = sizeof os_condition_ranges / sizeof os_condition_ranges[0];

int extension_is_one_of(const char* command, const char* const* names, size_t count) {
  const char* extension = command_extension(command);
  if (extension == nullptr) return 0;
  for (size_t i = 0; i < count; ++i)
    if (same_text_ignoring_case(extension, names[i])) return 1;
  return 0;
}

// The number field of the options up to the next '|': 1 with *value set
// (an empty field keeps it), 0 when it is longer than 19 characters.
int option_number(const char* text, size_t length, int32_t* value) {
  // 19 characters and the NUL fill the 20-byte buffer exactly.
  if (length > 19) return 0;
  char digits[20];
  std::memcpy(digits, text, length);
  digits[length] = '\0';
  if (length > 0) *value = parse_row_number(digits);
  return 1;
}

TextSpan span_between(const char* from, const char* to) { return {from, static_cast<size_t>(to - from)}; }

}  // namespace

int program_os_condition_holds(int32_t condition, int32_t os_index) {
  // A negative condition becomes a huge unsigned value here, so it lands above the table and holds
  // like the other values without an entry.
  const uint32_t value = static_cast<uint32_t>(condition);
  if (value == 0 || value > os_condition_count) return 1;
  const OsRange& range = os_condition_ranges[value - 1];
  return os_index >= range.first && os_index <= range.last;
}

int program_install_condition_holds(int32_t condition, int previous_found) {
  if (condition == 0) return 1;
  return condition == 1 ? previous_found != 0 : previous_found == 0;
}

const char* command_extension(const char* command) {
  // Only the last dot counts. In "C:\my.dir\tool" it sits in the folder name, and the '\' after it
  // means no extension; "a.exe /s" has none either because of the blank. A text ending in a dot
  // gives an empty extension, not null.
  const char* dot = std::strrchr(command, '.');
  if (dot == nullptr) return nullptr;
  for (const char* p = dot + 1; *p != '\0'; ++p)
    if (*p == ' ' || *p == '\\') return nullptr;
  return dot + 1;
}

int has_program_extension(const char* command) {
  static const char* const names[] = {"exe", "pif", "bat", "com"};
  return extension_is_one_of(command, names, 4);
}

int has_web_document_extension(const char* command) {
  static const char* const names[] = {"htm", "html", "php"};
  return extension_is_one_of(command, names, 3);
}

int program_of_open_command(const char* command, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  const char* start = command[0] == '"' ? command + 1 : command;
  const size_t length = std::strlen(start);
  static const char* const endings[] = {".exe", ".com", ".pif", ".bat"};
  // The order of the endings outranks their place in the text: "a.bat b.exe" matches ".exe" first
  // and is kept whole, although ".bat" comes earlier.
  for (const char* ending : endings) {
    // Written as a sum because length - 4 would wrap around for texts shorter than four
    // characters.
    for (size_t at = 0; at + 4 <= length; ++at) {
      if (!same_span_ignoring_case(start + at, 4, ending, 4)) continue;
      const size_t kept = at + 4;
      // An equal size is refused too, as the NUL needs one more byte. Nothing has been written to
      // `out` at this point.
      if (kept >= capacity) return 0;
      for (size_t i = 0; i < kept; ++i) out[i] = fold_ascii_case(start[i]);
      out[kept] = '\0';
      return 1;
    }
  }
  return 0;
}

// The defaults go in first, so each early return leaves a complete record. For "/q|1||1|" the
// arguments are "/q", show is 1, batch keeps 0 because its field is empty, and wait is 1. Without
// any bar even the arguments stay empty.
int parse_component_options(const char* options, ComponentOptions* out) {
  out->arguments[0] = '\0';
  out->show = 5;  // SW_SHOW
  out->batch = 0;
  out->wait = 0;
  const char* bar = std::strchr(options, '|');
  if (bar == nullptr) return 1;
  if (!copy_row_field(options, static_cast<size_t>(bar - options), out->arguments, sizeof out->arguments))
    return 0;
  int32_t* fields[] = {&out->show, &out->batch, &out->wait};
  const char* at = bar + 1;
  for (int32_t* field : fields) {
    bar = std::strchr(at, '|');
    // A number counts only with its closing bar: "/q|1" keeps show at 5.
    if (bar == nullptr) return 1;
    if (!option_number(at, static_cast<size_t>(bar - at), field)) return 0;
    at = bar + 1;
  }
  return 1;
}

int split_component_icon(const char* text, TextSpan* marker, TextSpan* icon) {
  const char* bar = std::strchr(text, '|');
  if (bar == nullptr) return 0;
  *marker = span_between(text, bar);
  *icon = {bar + 1, std::strlen(bar + 1)};
  return 1;
}

// Only the first four bars separate fields; later ones belong to the options, which use bars
// themselves. "m|x|p.exe|d.txt|/q|1|" gives marker "m", program "p.exe", data "d.txt" and options
// "/q|1|", while "x" is skipped.
int split_component_program(const char* text, TextSpan* marker, TextSpan* program, TextSpan* data,
                            TextSpan* options) {
  const char* bars[4];
  const char* at = text;
  for (const char*& bar : bars) {
    bar = std::strchr(at, '|');
    if (bar == nullptr) return 0;
    at = bar + 1;
  }
  *marker = span_between(text, bars[0]);
  *program = span_between(bars[1] + 1, bars[2]);
  *data = span_between(bars[2] + 1, bars[3]);
  *options = {bars[3] + 1, std::strlen(bars[3] + 1)};
  return 1;
}

int component_command(const char* program, const char* data, const char* arguments, char* out,
                      size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  int ok = append_text(out, capacity, "\"") && append_text(out, capacity, program) &&
           append_text(out, capacity, "\"");
  // Arguments are added only behind a data file. With an empty `data` the command is just the
  // quoted program, whatever `arguments` holds.
  if (ok && data[0] != '\0') {
    ok = append_text(out, capacity, " \"") && append_text(out, capacity, data) &&
         append_text(out, capacity, "\"");
    if (ok && arguments[0] != '\0')
      ok = append_text(out, capacity, " ") && append_text(out, capacity, arguments);
  }
  // A command cut short by the capacity is wiped, so a caller never sees half of one.
  if (!ok) out[0] = '\0';
  return ok;
}
