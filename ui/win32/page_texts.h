// The wizard pages' body texts and the package's page picture and header
// image, taken out of the setup data before the wizard starts; the results
// are declared here. Win32 side.
#pragma once

#include <cstdint>

#include "base/settings_record.h"

// The wizard pages' body texts: per page the bytes to stream into its body
// box (text null: the page has none) and their count, no NUL counted. Set
// by prepare_page_texts (pointing into the page document block or into
// page_text_buffers); read by the wizard's page creation (wizard_page).
struct PageTextBuffer {
  const char* text;
  uint32_t length;
};
extern PageTextBuffer page_texts[page_capacity];
// The buffers of the generated page texts (heap, page_text_capacity bytes
// each), null for pages with a document or no text. Made by
// prepare_page_texts, freed by free_page_texts in the clean-up.
extern char* page_text_buffers[page_capacity];
// The page picture (drawn on the wizard's pages) and the header image
// (drawn in the Wizard97 header by the wizard frame): bitmap file images
// inside the page document block, null when absent. Set by
// prepare_page_texts; cleared by free_page_texts. Read by the page
// procedure (wizard_page) and the frame (wizard_frame).
extern const uint8_t* page_picture;
extern uint32_t page_picture_length;
extern const uint8_t* header_image;
extern uint32_t header_image_length;

// Gives every page its body: the next document of the page document block
// for a page that takes one, else a text generated from the program's
// template for its type (page_text_buffers); then the page picture and
// the header image. 1, or 0 when a template resource is missing or a
// buffer cannot be had.
int prepare_page_texts();

// Frees the generated texts' buffers (the pages then have no body).
void free_page_texts();
