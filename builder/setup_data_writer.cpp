/*
 * Turns a package model into the bytes of the setup data file. The blocks come first, each behind
 * its 32-bit length, then the settings record, then the strings. A table of steps fixes the string
 * order, and since the strings carry no names or lengths, a reader has to walk the same steps to
 * find them.
 */
#include <cstring>

#include "builder/byte_append.h"
#include "builder/package_model.h"

namespace {

// The zero byte ends the string, so an empty one still takes a byte and keeps its place.
void put_string(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
  out->push_back(0);
}

const std::string& page_string(const PageStrings& page, const char* array) {
  if (std::strcmp(array, "page_title") == 0) return page.title;
  if (std::strcmp(array, "page_subtitle") == 0) return page.subtitle;
  if (std::strcmp(array, "page_text") == 0) return page.text;
  if (std::strcmp(array, "page_help_label") == 0) return page.help_label;
  // Reached for any name not tested above.
  return page.help_file;
}

std::string slot_text(const PackageModel& model, const char* name) {
  auto it = model.slots.find(name);
  return it == model.slots.end() ? std::string() : it->second;
}

}  // namespace

std::vector<uint8_t> setup_data_bytes(const PackageModel& model) {
  std::vector<uint8_t> out;
  for (const std::string& block : model.blocks) {
    append_le32(&out, static_cast<uint32_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
  }
  // The record is copied as it lies in memory, so its layout is the file's layout.
  const uint8_t* record = reinterpret_cast<const uint8_t*>(&model.settings);
  out.insert(out.end(), record, record + settings_record_size);

  // The strings, written step by step as the stub's walk will read them.
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    switch (step.kind) {
      case step_slot:
        put_string(&out, slot_text(model, step.name));
        break;
      case step_programs:
        for (const ProgramStrings& p : model.programs) {
          put_string(&out, p.path);
          put_string(&out, p.document);
          put_string(&out, p.arguments);
        }
        break;
      case step_page_array:
        for (const PageStrings& page : model.pages) put_string(&out, page_string(page, step.name));
        break;
      case step_messages:
        // last_message is included: 3 to 5 writes three pairs.
        for (int k = step.first_message; k <= step.last_message; ++k) {
          put_string(&out, model.messages[k].title);
          put_string(&out, model.messages[k].text);
        }
        break;
      case step_group_name:
        // The walk takes the name only when the group list has rows.
        if (clamp_count(settings_int32_at(&model.settings, step.count_offset), -1) != 0)
          put_string(&out, slot_text(model, step.name));
        break;
      case step_counted_list:
      case step_cabinet_names: {
        // A missing list writes nothing, whereas a missing slot writes an empty string.
        auto it = model.lists.find(step.name);
        if (it != model.lists.end())
          for (const std::string& row : it->second) put_string(&out, row);
        break;
      }
    }
  }
  return out;
}
