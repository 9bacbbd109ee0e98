// The body texts of the wizard pages: which page takes a document from the
// package's page document block and which gets a text generated from one
// of the program's rich-text templates, the walk over that block, and the
// filling of a template with the package's strings. Everything here reads
// package data, so every read is bounded by the block and every write by
// its buffer. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings_record.h"

// A generated page text, its terminating NUL included.
constexpr size_t page_text_capacity = 5000;
// The page text with the product name put in, its NUL included.
constexpr size_t page_text_work_capacity = 484;

// The templates the program carries (type-300 resources of these names).
enum PageTemplate : int {
  page_template_none = -1,      // the page has no generated text
  page_template_product = 0,    // "RTF": the product information page
  page_template_general97 = 1,  // "GENERAL97": one "%t", the page text
  page_template_general = 2,    // "GENERAL": "%t" subtitle, then "%t" the page text
};
inline constexpr const char* page_template_names[] = {"RTF", "GENERAL97", "GENERAL"};
constexpr int page_template_count = 3;

// The template that generates the body of a page of `page_type` in
// `wizard_style`, or page_template_none.
PageTemplate page_template_for(int32_t page_type, int32_t wizard_style);

// A page takes the next document of the block when its text is not
// generated, and always when it shows a document (license, web text,
// startup notes).
bool page_takes_document(int32_t page_type, int32_t text_generated);

// One item of the page document block; data null = absent.
struct PageDocument {
  const uint8_t* data;
  uint32_t size;
};

// What the page document block holds, in block order.
struct PageDocuments {
  PageDocument page[page_capacity];  // the documents of the pages that take one
  PageDocument page_picture;
  PageDocument header_image;
};

// Walks the block: one item (a uint32 little-endian length and that many
// bytes) per page that takes a document, in page order, then the page
// picture when has_page_picture is set, then the header image when
// has_header_image is set. An item whose length runs past the block ends
// the walk: it and every later item are absent. A page count beyond the
// per-page arrays counts as their size; a negative one as 0. `block` may
// be null (no block: nothing is taken).
void read_page_documents(const uint8_t* block, size_t block_size, const SettingsRecord& settings,
                         PageDocuments* out);

// The strings a generated text is made of (null counts as empty).
struct PageTextStrings {
  const char* product_name;
  const char* product_version;
  const char* company_name;
  const char* product_description;
  const char* web_address;
  const char* legal_notice;
  const char* page_subtitle;
  const char* page_text;
};

// Copies the template (template_size bytes, or up to a NUL before that)
// into `out`, replacing its placeholders "%<letter>" in order: the k-th by
// values[k] when k < value_count, later ones by `later` (null: nothing).
// A '%' followed by anything else is copied as it stands. When the result
// would not fit `capacity` bytes (a NUL included), the inserted values are
// cut so that the template's own text still fits whole, keeping the
// document's closing part; the template itself is cut only when it alone
// is too long. Returns the length written (no NUL counted).
size_t fill_page_template(char* out, size_t capacity, const char* page_template, size_t template_size, char letter,
                          const char* const* values, size_t value_count, const char* later);

// The generated text of a page: `kind`'s template filled with the
// strings. The product page takes the six product strings for "%s"; the
// others take the page text (its first "%s" the product name, within the
// work buffer) for every "%t", the classic form the subtitle (formatted the
// same way, as the header shows it) for its first.
size_t generate_page_text(char* out, size_t capacity, PageTemplate kind, const char* page_template,
                          size_t template_size, const PageTextStrings& strings);
