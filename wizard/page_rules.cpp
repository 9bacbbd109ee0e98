#include "wizard/page_rules.h"

#include "base/setting_values.h"
#include "base/settings_record.h"

namespace {

// The templates by page type, for every style (the classic sheet's pages
// hold the same controls, its frame leaves out the header); 0 where no
// type is. The choose-setup page is 11028, since 11029 is the caption
// probe's empty template.
constexpr int page_templates[] = {11023, 11025, 11018, 11020, 11013, 11021, 11016,
                                  11017, 11014, 11015, 11024, 0,     11028};
constexpr int folder_with_drives = 11019;
constexpr int32_t template_count = sizeof(page_templates) / sizeof(page_templates[0]);

size_t text_length(const char* text) {
  size_t n = 0;
  while (text != nullptr && text[n] != '\0') ++n;
  return n;
}

}  // namespace

int page_template_id(int32_t type, int32_t /*style*/, bool drive_space_list) {
  if (type < 0 || type >= template_count) return 0;
  return type == page_setup_folder && drive_space_list ? folder_with_drives : page_templates[type];
}

// Writes the original indices of the pages that exist, so a position in the sequence can differ
// from the index in types: types 0, 11, 2 give indices 0, 2 and the result 2. The indices array
// needs room for up to page_capacity entries.
int page_sequence(const int32_t* types, int32_t count, int32_t style, int* indices) {
  if (count > page_capacity) count = page_capacity;
  int pages = 0;
  for (int32_t i = 0; i < count; ++i)
    if (page_template_id(types[i], style, false) != 0) indices[pages++] = i;
  return pages;
}

bool page_hides_header(int32_t style, int32_t type) {
  return style == wizard_97_plain_ends && (type == page_welcome || type == page_complete || type == page_choose_setup);
}

uint32_t page_buttons(int position, int count, bool no_back, bool component_menu, bool after_install) {
  if (component_menu) return wizard_button_finish | wizard_button_cancel;
  const uint32_t onward = position == count - 1 ? wizard_button_finish : wizard_button_next;
  if (after_install) return onward;
  uint32_t flags = onward | wizard_button_cancel;
  if (position != 0 && !no_back) flags |= wizard_button_back;
  return flags;
}

bool needs_dummy_page(bool component_menu, int pages, int32_t style, int32_t first_type) {
  return component_menu && pages == 1 && style == wizard_97_plain_ends &&
         (first_type == page_welcome || first_type == page_complete);
}

bool page_shows_picture(int32_t style, int32_t type, int position, int count) {
  if (style == wizard_classic) return type != page_license;
  if (style == wizard_97_plain_ends) return position == 0 || position == count - 1;
  return false;
}

size_t subtitle_capacity(const char* subtitle, const char* product) {
  // The 10 spare characters cover the NUL. "Setup of %s" with "Demo" gives 11 + 4 + 10 = 25, for a
  // result of 13 characters.
  return text_length(subtitle) + text_length(product) + 10;
}

void format_subtitle(const char* subtitle, const char* product, char* out, size_t capacity) {
  if (capacity == 0) return;
  size_t n = 0;
  // The test n + 1 < capacity, here and in the inner loop, keeps one place for the NUL, so a long
  // text is cut but still terminated.
  for (const char* p = subtitle; p != nullptr && *p != '\0' && n + 1 < capacity; ++p) {
    // Only "%s" is replaced; any other percent sign is copied as it stands, so "%%s" gives a
    // percent sign and then the product. Looking at p[1] is within the text, as p[0] is not the
    // NUL.
    if (p[0] == '%' && p[1] == 's') {
      for (const char* q = product; q != nullptr && *q != '\0' && n + 1 < capacity; ++q) out[n++] = *q;
      // Steps over the percent sign; the loop's own increment steps over the s.
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}
