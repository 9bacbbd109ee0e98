// The wizard pages' body texts and the package's page picture and header
// image, taken out of the setup data before the wizard starts. The results
// are in the run state (page_texts, page_picture, header_image).
#pragma once

// Gives every page its body: the next document of the page document block
// for a page that takes one, else a text generated from the program's
// template for its type (page_text_buffers); then the page picture and
// the header image. 1, or 0 when a template resource is missing or a
// buffer cannot be had.
int prepare_page_texts();

// Frees the generated texts' buffers (the pages then have no body).
void free_page_texts();
