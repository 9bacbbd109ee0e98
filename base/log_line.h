// One line of the run log: the stub's own format with its arguments (paths,
// names and texts of the package go in as %s arguments, never as the
// format), cut to the buffer, with every control character of the result
// made a blank so that no text can start a line of its own, and ended with
// CR LF. Portable.
#pragma once

#include <cstdarg>
#include <cstddef>

// The longest line the log writes, its CR LF included; longer ones are cut.
constexpr size_t log_line_capacity = 1024;

// Formats into out[capacity] (capacity >= 3) and returns the line's length
// with its CR LF (no NUL is counted; one follows it).
size_t format_log_line(char* out, size_t capacity, const char* format, va_list arguments);
