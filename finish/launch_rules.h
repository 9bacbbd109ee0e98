// The text rules of program launching: which program entries apply on this
// system, the extension tests, the program part of a shell "open" command,
// the component texts and their options. Portable: the Win32 side
// (program_launch.h) supplies the system's answers and starts the programs.
#pragma once

#include <cstddef>
#include <cstdint>

// Commands of program entries are at most this long (with the NUL).
constexpr size_t program_command_capacity = 780;

// program_os_condition against os_index (a WindowsVersion): 0 and 17 and
// above always hold; the others name one version or a range.
int program_os_condition_holds(int32_t condition, int32_t os_index);
// program_install_condition: 0 always, 1 only after a previous
// installation was found, anything else only when none was.
int program_install_condition_holds(int32_t condition, int previous_found);

// The extension of a command: the text after its last '.', unless a blank
// or '\' follows that dot somewhere (then there is none: null).
const char* command_extension(const char* command);
// "EXE", "PIF", "BAT", "COM" / "HTM", "HTML", "PHP" (case ignored).
int has_program_extension(const char* command);
int has_web_document_extension(const char* command);

// The program of a shell "open" command (the default value of
// class\shell\open\command): lower-cased, one leading '"' skipped, cut
// right after the first of ".exe", ".com", ".pif", ".bat" found (tried in
// that order). 1, or 0 when none is there or it does not fit.
int program_of_open_command(const char* command, char* out, size_t capacity);

// A component's launch options, "arguments|show|batch|wait|". A missing
// bar ends them early with the defaults (show 5, batch and wait 0) kept.
struct ComponentOptions {
  char arguments[260];
  int32_t show;
  int32_t batch;
  int32_t wait;
};
// 1, or 0 when a number field is longer than 19 characters or the
// arguments do not fit.
int parse_component_options(const char* options, ComponentOptions* out);

// A span of a component text.
struct TextSpan {
  const char* text;
  size_t length;
};
// "marker|icon" of the icon block. 1, or 0 without the bar.
int split_component_icon(const char* text, TextSpan* marker, TextSpan* icon);
// "marker|unused|program|data|options" of the program block. 1, or 0 when
// one of the four bars is missing.
int split_component_program(const char* text, TextSpan* marker, TextSpan* program, TextSpan* data,
                            TextSpan* options);

// The command of a component: the program in quotes, then the quoted data
// file when there is one, then the arguments when both are given. 1, or 0
// when it does not fit.
int component_command(const char* program, const char* data, const char* arguments, char* out,
                      size_t capacity);
