// The pages' body texts. For now each page that takes a document gets the
// next one of the page document block; generated texts come later.
#include "ui/win32/page_texts.h"

#include "cabinet/byte_order.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"

PageTextBuffer page_texts[page_capacity];
const uint8_t* page_picture = nullptr;
uint32_t page_picture_length = 0;
const uint8_t* header_image = nullptr;
uint32_t header_image_length = 0;

namespace {

struct BlockReader {
  const uint8_t* at;
  const uint8_t* end;
};

// The next length-prefixed item of the block; 0 when none is left whole.
int next_item(BlockReader* reader, const uint8_t** data, uint32_t* length) {
  if (reader->end - reader->at < 4) return 0;
  const uint32_t size = read_le32(reader->at);
  if (static_cast<uint32_t>(reader->end - reader->at - 4) < size) return 0;
  *data = reader->at + 4;
  *length = size;
  reader->at += 4 + size;
  return 1;
}

bool takes_document(int32_t index) {
  const int32_t type = run_settings.page_type[index];
  return run_settings.page_text_generated[index] == 0 || type == page_license || type == page_web_link_text ||
         type == page_startup_notes;
}

}  // namespace

int prepare_page_texts() {
  const LoadedDataBlock& block = data_blocks[page_document_block];
  BlockReader reader = {block.data, block.data + (block.data != nullptr ? block.length : 0)};
  int32_t count = run_settings.page_count;
  if (count > page_capacity) count = page_capacity;
  for (int32_t i = 0; i < count; ++i) {
    page_texts[i] = {};
    const uint8_t* data;
    uint32_t length;
    if (block.data != nullptr && takes_document(i) && next_item(&reader, &data, &length))
      page_texts[i] = {reinterpret_cast<const char*>(data), length};
  }
  if (block.data == nullptr) return 1;
  if (run_settings.has_page_picture != 0) next_item(&reader, &page_picture, &page_picture_length);
  if (run_settings.has_header_image != 0) next_item(&reader, &header_image, &header_image_length);
  return 1;
}

void free_page_texts() {}
