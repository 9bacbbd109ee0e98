/*
 * Splits a setup data image into its blocks, settings record and string table, then turns the
 * string table into named pointers. parse_setup_data_image goes first, since its settings supply
 * the counts parse_string_table needs. That walk follows string_table_steps with one cursor, so a
 * step's place in the list decides which string it gets. Strings are not copied: the image or
 * buffer must outlive the results. next_table_string and block_string reach the strings that have
 * no slot of their own.
 */
#include "base/setup_data.h"

#include <cstring>

#include "cabinet/byte_order.h"

namespace {

const char empty_string[1] = "";

// The walk's position in the buffer. A string counts only when its NUL lies
// inside the buffer; anything else reads as the shared empty string.
struct Cursor {
  const char* at;
  const char* end;
};

// Looks without moving. An unterminated tail reads as empty here while skip jumps to the end, so
// the strings after it read as empty too.
const char* current(const Cursor* cursor) {
  if (cursor->at >= cursor->end) return empty_string;
  size_t left = static_cast<size_t>(cursor->end - cursor->at);
  if (std::memchr(cursor->at, 0, left) == nullptr) return empty_string;
  return cursor->at;
}

void skip(Cursor* cursor) {
  if (cursor->at >= cursor->end) return;
  size_t left = static_cast<size_t>(cursor->end - cursor->at);
  const void* nul = std::memchr(cursor->at, 0, left);
  cursor->at = nul ? static_cast<const char*>(nul) + 1 : cursor->end;
}

const char* take(Cursor* cursor) {
  const char* text = current(cursor);
  skip(cursor);
  return text;
}

// Usable at compile time, which the static_assert below relies on. Both strings must end together
// to match: "page" against "page_count" stops at NUL versus '_' and fails.
constexpr uint32_t count_at(const char* name) {
  for (const SettingField& field : settings_fields) {
    const char* a = field.name;
    const char* b = name;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return field.offset;
  }
  return settings_record_size;  // never: a misspelt name fails the build below
}

// The member pointer and the name come from one token, so the two cannot drift apart.
#define SLOT(name) {step_slot, #name, &StringTable::name, nullptr, 0, 0, 0}
#define PAGES(name) {step_page_array, #name, nullptr, &StringTable::name, count_at("page_count"), 0, 0}
#define MESSAGES(first, last) {step_messages, nullptr, nullptr, nullptr, 0, first, last}
#define LIST(name, count) {step_counted_list, #name, &StringTable::name, nullptr, count_at(#count), 0, 0}

}  // namespace

// The order is the file format: the strings carry no names, so moving or dropping a line gives
// later slots the wrong strings. The skipped_ slots must stay because each still uses up a string.
const StringTableStep string_table_steps[] = {
    SLOT(skipped_string_1),
    SLOT(skipped_string_2),
    SLOT(path_folders),
    {step_programs, nullptr, nullptr, nullptr, count_at("program_count"), 0, 0},
    SLOT(finish_program_command),
    SLOT(file_list),
    SLOT(previous_install_search),
    SLOT(carry_over_list),
    SLOT(previous_install_delete_list),
    SLOT(previous_install_cancel_message),
    SLOT(running_program_cancel_message),
    SLOT(ini_entries),
    SLOT(service_files),
    SLOT(dotnet_assembly_files),
    SLOT(dotnet_assembly_options),
    SLOT(dotnet_assembly_flags),
    PAGES(page_title),
    PAGES(page_subtitle),
    PAGES(page_text),
    PAGES(page_help_label),
    PAGES(page_help_file),
    SLOT(license_next_caption),
    SLOT(license_cancel_caption),
    SLOT(product_name),
    SLOT(product_version),
    SLOT(company_name),
    SLOT(product_description),
    SLOT(web_address),
    SLOT(legal_notice),
    SLOT(caption_ok),
    SLOT(caption_cancel),
    SLOT(caption_ignore),
    SLOT(caption_yes),
    SLOT(caption_no),
    SLOT(caption_browse),
    SLOT(caption_yes_to_all),
    SLOT(skipped_caption_1),
    SLOT(skipped_caption_2),
    SLOT(caption_finish),
    MESSAGES(0, 13),
    SLOT(browse_dialog_title),
    SLOT(skipped_label_1),
    SLOT(skipped_label_2),
    MESSAGES(14, 15),
    SLOT(caption_restart_now),
    SLOT(caption_restart_later),
    MESSAGES(16, 21),
    {step_group_name, "program_group_name", &StringTable::program_group_name, nullptr,
     count_at("group_shortcut_count"), 0, 0},
    LIST(group_shortcuts, group_shortcut_count),
    LIST(desktop_shortcuts, desktop_shortcut_count),
    LIST(sendto_shortcuts, sendto_shortcut_count),
    LIST(start_menu_shortcuts, start_menu_shortcut_count),
    LIST(startup_shortcuts, startup_shortcut_count),
    LIST(quick_launch_shortcuts, quick_launch_shortcut_count),
    LIST(programs_shortcuts, programs_shortcut_count),
    LIST(taskbar_pins, taskbar_pin_count),
    LIST(start_menu_pins, start_menu_pin_count),
    LIST(start_pins, start_pin_count),
    SLOT(com_server_files),
    SLOT(volume_file_lists),
    {step_cabinet_names, "cabinet_names", &StringTable::cabinet_names, nullptr,
     count_at("cabinet_count"), 0, 0},
};
const int string_table_step_count =
    static_cast<int>(sizeof(string_table_steps) / sizeof(string_table_steps[0]));

// Pins four of the offsets, so a record layout change that moves one of them stops the build.
static_assert(count_at("page_count") == 7300 && count_at("program_count") == 7264 &&
              count_at("start_pin_count") == 2288 && count_at("cabinet_count") == 3076);

const StringTableStep* find_string_step(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < string_table_step_count; ++i) {
    const StringTableStep& step = string_table_steps[i];
    if (step.name != nullptr && std::strcmp(step.name, name) == 0) return &step;
  }
  return nullptr;
}

int32_t settings_int32_at(const SettingsRecord* settings, uint32_t offset) {
  // The last readable field starts at the record size minus 4. The not-found value of count_at,
  // the record size itself, therefore yields 0.
  if (offset > settings_record_size - 4) return 0;
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(settings) + offset, 4);
  return value;
}

// After a 0, out may hold blocks read before the failure. The smallest accepted image is twelve
// zero lengths (48 bytes), the settings record and one byte of string table.
int parse_setup_data_image(const uint8_t* image, size_t size, SetupDataImage* out) {
  std::memset(out, 0, sizeof(*out));
  if (image == nullptr) return 0;
  size_t at = 0;
  for (int i = 0; i < data_block_count; ++i) {
    if (size - at < 4) return 0;
    uint32_t length = read_le32(image + at);
    at += 4;
    // Compared with what remains instead of added to at, so a huge length cannot wrap around. at
    // never exceeds size, which keeps the subtractions valid.
    if (length > size - at) return 0;
    if (length != 0) out->blocks[i] = DataBlockView{image + at, length};
    at += length;
  }
  if (size - at < settings_record_size) return 0;
  std::memcpy(&out->settings, image + at, settings_record_size);
  at += settings_record_size;
  size_t remaining = size - at;
  if (remaining == 0 || remaining > UINT32_MAX) return 0;
  out->string_table = reinterpret_cast<const char*>(image + at);
  out->string_table_length = static_cast<uint32_t>(remaining);
  return 1;
}

namespace {

// Entries first..last of the message table: title and text from the table,
// suppressed when the title is empty (but for the entries kept without one).
void fill_messages(Cursor* cursor, int first, int last, MessageEntry* messages) {
  for (int k = first; k <= last; ++k) {
    MessageEntry* entry = &messages[k];
    // Both strings are taken even for a suppressed entry, or the walk would lose its place.
    entry->title = take(cursor);
    entry->text = take(cursor);
    entry->message_state =
        (entry->title[0] == '\0' && !message_keeps_empty_title(k)) ? message_suppressed : message_shown;
    entry->argument = nullptr;
  }
}

}  // namespace

// settings must belong to the same file as buffer, and messages needs room for indexes 0 to 21,
// which the steps fill.
void parse_string_table(const char* buffer, uint32_t length, const SettingsRecord* settings,
                        StringTable* table, MessageEntry* messages) {
  std::memset(table, 0, sizeof(*table));
  if (buffer == nullptr) length = 0;
  table->buffer = buffer ? buffer : empty_string;
  table->buffer_end = table->buffer + length;
  Cursor cursor{table->buffer, table->buffer_end};

  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    int32_t raw_count = settings_int32_at(settings, step.count_offset);
    switch (step.kind) {
      case step_slot:
        table->*step.slot = take(&cursor);
        break;
      case step_programs: {
        // Entries past the count must read as empty, not as the null left by the memset.
        for (int i = 0; i < program_capacity; ++i) {
          table->program_path[i] = empty_string;
          table->program_document[i] = empty_string;
          table->program_arguments[i] = empty_string;
        }
        int32_t count = clamp_count(raw_count, program_capacity);
        for (int32_t i = 0; i < count; ++i) {
          table->program_path[i] = take(&cursor);
          table->program_document[i] = take(&cursor);
          table->program_arguments[i] = take(&cursor);
        }
        break;
      }
      case step_page_array: {
        const char** pages = table->*step.pages;
        int32_t count = clamp_count(raw_count, page_capacity);
        for (int i = 0; i < page_capacity; ++i) pages[i] = empty_string;
        for (int32_t i = 0; i < count; ++i) pages[i] = take(&cursor);
        break;
      }
      case step_messages:
        fill_messages(&cursor, step.first_message, step.last_message, messages);
        break;
      case step_group_name:
        // With a group count of 0 the string is left for the next step, so program_group_name,
        // group_shortcuts and desktop_shortcuts all point at the same string. Check the count
        // before using the slot.
        table->*step.slot = current(&cursor);
        if (clamp_count(raw_count, -1) != 0) skip(&cursor);
        break;
      case step_counted_list: {
        table->*step.slot = current(&cursor);
        int32_t count = clamp_count(raw_count, -1);
        // The slot keeps the first row only. With a count of 3 over a, b, c, d it points at a, and
        // the next step starts at d. The end test cuts a huge count short.
        for (int32_t i = 0; i < count && cursor.at < cursor.end; ++i) skip(&cursor);
        break;
      }
      case step_cabinet_names:
        table->*step.slot = current(&cursor);
        break;
    }
  }
  // Set after the walk, because fill_messages clears the argument of the entries it fills.
  messages[0].argument = table->product_name;
}

const char* next_table_string(const StringTable* table, const char* text) {
  // The shared empty string is not inside the buffer, so stepping on from it stays empty.
  if (text == nullptr || text < table->buffer || text >= table->buffer_end) return empty_string;
  Cursor cursor{text, table->buffer_end};
  skip(&cursor);
  return current(&cursor);
}

const char* block_string(const DataBlockView* block, int32_t index) {
  if (block == nullptr || block->data == nullptr || index < 0) return empty_string;
  const char* begin = reinterpret_cast<const char*>(block->data);
  Cursor cursor{begin, begin + block->length};
  // Counts from the start of the block on each call: index 2 of a, b, c skips two strings and
  // returns c.
  for (int32_t i = 0; i < index && cursor.at < cursor.end; ++i) skip(&cursor);
  return current(&cursor);
}
