/*
 * Supplies wizard page bodies from two sources: documents located in a package block and templates
 * filled with strings. read_page_documents walks the block with a reader whose position and
 * failure flag carry over from item to item, so its calls must follow the block's order.
 * generate_page_text puts the product name into the page strings where the template needs them,
 * then leaves the bounded copying to fill_page_template. Documents point into the block, which
 * must outlive them.
 */
#include "ui/page_text.h"

#include "base/setting_values.h"
#include "cabinet/byte_order.h"
#include "ui/message_format.h"

#include <cstdint>

PageTemplate page_template_for(int32_t page_type, int32_t wizard_style) {
  switch (page_type) {
    case page_welcome:
      return page_template_product;
    case page_setup_folder:
    case page_backup:
    case page_desktop_icon:
    case page_ready:
    case page_progress:
    case page_web_link_question:
    case page_choose_setup:
      return wizard_style != wizard_classic ? page_template_general97 : page_template_general;
    case page_complete:
      // Style 1 shows this page without a header, so its subtitle goes
      // into the body as in the classic form.
      return wizard_style >= wizard_97 ? page_template_general97 : page_template_general;
    default:
      return page_template_none;
  }
}

// Items carry no page number, so this answer keeps the walk in step: a wrong one shifts the
// following documents to other pages.
bool page_takes_document(int32_t page_type, int32_t text_generated) {
  return text_generated == 0 || page_type == page_license || page_type == page_web_link_text ||
         page_type == page_startup_notes;
}

namespace {

// Reads the items of the block one after the other; after an item that
// runs past the block every later one is absent.
struct ItemReader {
  const uint8_t* at;
  size_t left;
  bool broken;
};

PageDocument next_item(ItemReader* r) {
  PageDocument item{nullptr, 0};
  if (r->broken || r->at == nullptr) return item;
  if (r->left < 4) {
    r->broken = true;
    return item;
  }
  const uint32_t length = read_le32(r->at);
  // Compared by subtraction, which the check above keeps from wrapping; 4 + length could overflow
  // a 32-bit size_t. With 10 bytes left, a length of 6 fits and 7 ends the walk.
  if (length > r->left - 4) {
    r->broken = true;
    return item;
  }
  // A zero length gives non-null data with size 0, which is distinct from an absent item.
  item.data = r->at + 4;
  item.size = length;
  r->at += 4 + static_cast<size_t>(length);
  r->left -= 4 + static_cast<size_t>(length);
  return item;
}

int32_t pages_of(const SettingsRecord& settings) {
  if (settings.page_count < 0) return 0;
  return settings.page_count > page_capacity ? page_capacity : settings.page_count;
}

size_t length_up_to(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

size_t text_length(const char* text) { return text == nullptr ? 0 : length_up_to(text, SIZE_MAX); }

}  // namespace

void read_page_documents(const uint8_t* block, size_t block_size, const SettingsRecord& settings,
                         PageDocuments* out) {
  *out = PageDocuments{};
  if (block == nullptr) return;
  ItemReader reader{block, block_size, false};
  const int32_t pages = pages_of(settings);
  for (int32_t i = 0; i < pages; ++i)
    if (page_takes_document(settings.page_type[i], settings.page_text_generated[i]))
      out->page[i] = next_item(&reader);
  if (settings.has_page_picture != 0) out->page_picture = next_item(&reader);
  if (settings.has_header_image != 0) out->header_image = next_item(&reader);
}

size_t fill_page_template(char* out, size_t capacity, const char* page_template, size_t template_size, char letter,
                          const char* const* values, size_t value_count, const char* later) {
  if (out == nullptr || capacity == 0) return 0;
  const size_t limit = capacity - 1;
  const size_t size = page_template == nullptr ? 0 : length_up_to(page_template, template_size);

  // The template's own characters: they are kept whole, the values take
  // what room is left beside them.
  size_t literal_left = 0;
  // Must recognise placeholders by the same test as the copying loop, or literal_left would drift
  // from the characters still to come. "%%" is no escape here: with letter 't', "%%t" yields a '%'
  // followed by a value.
  for (size_t i = 0; i < size; ++i) {
    if (page_template[i] == '%' && i + 1 < size && page_template[i + 1] == letter)
      ++i;
    else
      ++literal_left;
  }

  size_t length = 0;
  size_t placeholder = 0;
  for (size_t i = 0; i < size; ++i) {
    if (page_template[i] == '%' && i + 1 < size && page_template[i + 1] == letter) {
      ++i;
      const char* value = placeholder < value_count ? values[placeholder] : later;
      ++placeholder;
      size_t count = text_length(value);
      // Room is given in order, so a long early value can leave nothing for later ones. For "{%t}"
      // with capacity 11 and a 20-character value, length and literal_left are both 1 here, so 8
      // characters are inserted and the closing brace still fits as the tenth.
      const size_t reserved = length + literal_left;
      const size_t room = reserved < limit ? limit - reserved : 0;
      if (count > room) count = room;
      for (size_t k = 0; k < count; ++k) out[length++] = value[k];
      continue;
    }
    --literal_left;
    // False only when the template's own text exceeds the limit, in which case the values got no
    // room either.
    if (length < limit) out[length++] = page_template[i];
  }
  out[length] = '\0';
  return length;
}

size_t generate_page_text(char* out, size_t capacity, PageTemplate kind, const char* page_template,
                          size_t template_size, const PageTextStrings& s) {
  if (kind == page_template_product) {
    const char* values[] = {s.product_name,        s.product_version, s.company_name,
                            s.product_description, s.web_address,     s.legal_notice};
    return fill_page_template(out, capacity, page_template, template_size, 's', values, 6, nullptr);
  }
  if (kind == page_template_none) {
    if (out != nullptr && capacity != 0) out[0] = '\0';
    return 0;
  }
  char text[page_text_work_capacity];
  // A null product name makes this a plain copy, leaving "%s" and "%%" in the page text.
  format_with_argument(text, sizeof text, s.page_text == nullptr ? "" : s.page_text, s.product_name);
  if (kind == page_template_general) {
    // The subtitle as the header would show it.
    char subtitle[page_text_work_capacity];
    format_with_argument(subtitle, sizeof subtitle, s.page_subtitle == nullptr ? "" : s.page_subtitle,
                         s.product_name);
    const char* values[] = {subtitle, text};
    return fill_page_template(out, capacity, page_template, template_size, 't', values, 2, nullptr);
  }
  // With a count of 0 the null array is never read, and each "%t" receives the page text.
  return fill_page_template(out, capacity, page_template, template_size, 't', nullptr, 0, text);
}
