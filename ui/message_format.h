// Message texts are written for a printf-style formatter ("%s" for the
// product name, "%u" or "%d" for a number), but they come from the package,
// so they are never handed to one as its format. These functions replace
// the one placeholder a text is expected to carry, show "%%" as one '%'
// (never read as a placeholder), as a printf-style formatter does, and copy
// every other character as it stands. Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffer sizes of the formatted texts, terminating NUL included.
constexpr size_t message_text_capacity = 600;    // texts with an argument string
constexpr size_t message_number_capacity = 500;  // texts with a number

// Copies `text` into `out` (capacity bytes, at least 1), replacing its first
// "%s" with `argument`. With no argument the text is not formatted: it is
// copied unchanged, "%%" included. A result longer than capacity - 1 is cut
// there. Returns the length written.
size_t format_with_argument(char* out, size_t capacity, const char* text, const char* argument);

// The same with a number: the first "%u" becomes the number in decimal,
// or the first "%d" the number read as a signed value, whichever comes first.
size_t format_with_number(char* out, size_t capacity, const char* text, uint32_t number);
