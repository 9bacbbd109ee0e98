// Fuzzes the setup data loader's portable part: the image split and the
// string-table walk over whatever string table the image yields.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/setup_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SetupDataImage image;
  static StringTable table;
  static MessageEntry messages[message_count];
  if (!parse_setup_data_image(data, size, &image)) return 0;
  parse_string_table(image.string_table, image.string_table_length, &image.settings, &table, messages);
  // Touch every slot and walk the counted lists as their readers will.
  size_t total = 0;
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    if (step.slot == nullptr) continue;
    const char* text = table.*step.slot;
    for (int i = 0; i < 8; ++i, text = next_table_string(&table, text)) total += std::strlen(text);
  }
  for (const MessageEntry& entry : messages) total += std::strlen(entry.title) + std::strlen(entry.text);
  for (int i = 0; i < 4; ++i) total += std::strlen(block_string(&image.blocks[component_name_block], i));
  return total == SIZE_MAX ? 1 : 0;
}
