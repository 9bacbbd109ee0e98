/*
 * Builds the text of each wizard page and finds the two pictures, leaving them in the globals
 * below. prepare_page_texts starts by clearing the last results, then gives a page either its
 * document from the data block or a text generated from a template resource. Generated texts live
 * in heap buffers owned here, while document texts and pictures are pointers kept without a copy.
 * free_page_texts releases the former and just forgets the latter.
 */
#include "ui/win32/page_texts.h"

#include <windows.h>

#include "base/win32/run_state.h"
#include "resources/resource_ids.h"
#include "ui/page_text.h"
#include "ui/win32/wizard_look.h"

PageTextBuffer page_texts[page_capacity] = {};
// Non-null only for a page whose text was generated; this, not page_texts, tells free_page_texts
// what to free.
char* page_text_buffers[page_capacity] = {};
const uint8_t* page_picture = nullptr;
uint32_t page_picture_length = 0;
const uint8_t* header_image = nullptr;
uint32_t header_image_length = 0;

namespace {

struct TemplateResource {
  const char* text;
  size_t size;
};

// A template the program carries; 0 when it cannot be found or loaded.
int load_page_template(PageTemplate kind, TemplateResource* out) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(self, page_template_names[kind], MAKEINTRESOURCEA(RT_PENDREL_DATA));
  if (found == nullptr) return 0;
  HGLOBAL loaded = LoadResource(self, found);
  if (loaded == nullptr) return 0;
  // The memory belongs to the module and is not freed; the size goes along because raw resource
  // data need not end in a null.
  out->text = static_cast<const char*>(LockResource(loaded));
  out->size = SizeofResource(self, found);
  return out->text != nullptr;
}

PageTextStrings page_strings(int page) {
  return PageTextStrings{run_strings.product_name,    run_strings.product_version, run_strings.company_name,
                         run_strings.product_description, run_strings.web_address, run_strings.legal_notice,
                         run_strings.page_subtitle[page], run_strings.page_text[page]};
}

// The page's generated text into its own buffer. 1 or 0.
int generate_page(int page, PageTemplate kind) {
  TemplateResource resource;
  if (!load_page_template(kind, &resource)) return 0;
  char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, page_text_capacity));
  if (buffer == nullptr) return 0;
  // Recorded before the text is generated, so that free_page_texts finds the buffer from here on.
  page_text_buffers[page] = buffer;
  const size_t length =
      generate_page_text(buffer, page_text_capacity, kind, resource.text, resource.size, page_strings(page));
  page_texts[page] = PageTextBuffer{buffer, static_cast<uint32_t>(length)};
  return 1;
}

// An empty item counts as no picture.
void take_picture(const PageDocument& item, const uint8_t** data, uint32_t* length) {
  const bool present = item.data != nullptr && item.size != 0;
  *data = present ? item.data : nullptr;
  *length = present ? item.size : 0;
}

}  // namespace

int prepare_page_texts() {
  // Without this a second call would overwrite the buffer pointers and leak the earlier texts.
  free_page_texts();
  const LoadedDataBlock& block = data_blocks[page_document_block];
  const bool has_block = block.handle != nullptr && block.data != nullptr;
  PageDocuments documents;
  read_page_documents(has_block ? block.data : nullptr, block.length, run_settings, &documents);

  // Keeps the index inside the page arrays: a count of -1 gives 0 pages, one above page_capacity
  // gives page_capacity.
  const int32_t pages = run_settings.page_count < 0              ? 0
                        : run_settings.page_count > page_capacity ? page_capacity
                                                                  : run_settings.page_count;
  for (int32_t i = 0; i < pages; ++i) {
    page_texts[i] = PageTextBuffer{nullptr, 0};
    const int32_t type = run_settings.page_type[i];
    if (has_block && page_takes_document(type, run_settings.page_text_generated[i])) {
      // A document cut short by a damaged block leaves the page without text.
      const PageDocument& document = documents.page[i];
      if (document.data != nullptr)
        page_texts[i] = PageTextBuffer{reinterpret_cast<const char*>(document.data), document.size};
      // Taken without document data too: such a page does not fall back to a template.
      continue;
    }
    const PageTemplate kind = page_template_for(type, wizard_look);
    // A page with no template is no failure and stays empty, but one failed generation drops the
    // texts of all earlier pages as well.
    if (kind != page_template_none && !generate_page(i, kind)) {
      free_page_texts();
      return 0;
    }
  }
  take_picture(documents.page_picture, &page_picture, &page_picture_length);
  take_picture(documents.header_image, &header_image, &header_image_length);
  return 1;
}

void free_page_texts() {
  for (int i = 0; i < page_capacity; ++i) {
    if (page_text_buffers[i] != nullptr) HeapFree(GetProcessHeap(), 0, page_text_buffers[i]);
    page_text_buffers[i] = nullptr;
    page_texts[i] = PageTextBuffer{nullptr, 0};
  }
  page_picture = nullptr;
  page_picture_length = 0;
  header_image = nullptr;
  header_image_length = 0;
}
