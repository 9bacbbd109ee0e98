// Numbers as users read them: digits grouped by three with ",", the
// fraction after "." (free disk space in the drive lists, sizes in page
// texts). Portable.
#pragma once

#include <cstdint>

// `value` rounded to `decimals` places (0 to 9; more are taken as 9), with
// "," between groups of three integer digits and "-" before a negative
// value: (1234567, 0) is "1,234,567", (1234.5, 2) is "1,234.50", (0.4, 0)
// is "0". The text is in a buffer that the next call overwrites. Values
// beyond what 64 bits hold after scaling are shown as that largest value.
const char* format_number(double value, int decimals);
