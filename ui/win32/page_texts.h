// The body texts of the wizard's pages, the page picture and the header
// image, prepared once before the wizard from the package's page
// documents and the program's text templates.
#pragma once

#include <cstdint>

#include "base/settings_record.h"

struct PageTextBuffer {
  const char* text;  // null: the page has no body text
  uint32_t length;   // bytes, no terminating NUL counted
};
// Per page index, as the settings' per-page arrays.
extern PageTextBuffer page_texts[page_capacity];
// Pictures from the page document block (null when the package has none).
extern const uint8_t* page_picture;
extern uint32_t page_picture_length;
extern const uint8_t* header_image;
extern uint32_t header_image_length;

// 1, or 0 when a template cannot be loaded or a buffer not allocated (the
// driver then stops with an internal error).
int prepare_page_texts();
// Frees the generated texts (the clean-up's first step).
void free_page_texts();
