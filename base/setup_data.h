// The setup data file: twelve data blocks, the settings record and the string
// table. This is the portable part of the loader: it takes the file apart in
// memory and walks the string table. The Windows side reads the file, copies
// the blocks into global memory and calls these functions. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings_record.h"
#include "base/message_table.h"

// The data blocks in file order; the index constants and the names that
// listings print are made from this list.
#define PENDREL_DATA_BLOCKS(X)    \
  X(skipped_block_0)              \
  X(skipped_block_1)              \
  X(icon_block)                   \
  X(background_image_block)       \
  X(page_document_block)          \
  X(registry_block)               \
  X(uninstaller_program_block)    \
  X(uninstaller_data_block)       \
  X(component_name_block)         \
  X(component_description_block)  \
  X(component_icon_block)         \
  X(component_program_block)

enum DataBlockIndex : int {
#define PENDREL_DATA_BLOCK_INDEX(name) name,
  PENDREL_DATA_BLOCKS(PENDREL_DATA_BLOCK_INDEX)
#undef PENDREL_DATA_BLOCK_INDEX
};

inline constexpr const char* data_block_names[] = {
#define PENDREL_DATA_BLOCK_NAME(name) #name,
    PENDREL_DATA_BLOCKS(PENDREL_DATA_BLOCK_NAME)
#undef PENDREL_DATA_BLOCK_NAME
};
constexpr int data_block_count = sizeof data_block_names / sizeof data_block_names[0];
static_assert(data_block_count == 12, "the file holds twelve data blocks");

// A block inside the file image; length 0 means the block is absent.
struct DataBlockView {
  const uint8_t* data;
  uint32_t length;
};

// The file taken apart, pointing into the caller's image.
struct SetupDataImage {
  DataBlockView blocks[data_block_count];
  SettingsRecord settings;
  const char* string_table;
  uint32_t string_table_length;
};

// Splits a setup data file image. 1 on success; 0 when a block length or the
// settings record runs past the end, or nothing is left for the string table.
int parse_setup_data_image(const uint8_t* image, size_t size, SetupDataImage* out);

// The slots of the string table. Every pointer points into the buffer given
// to parse_string_table, or at a shared empty string when the buffer ended
// before that slot (or its string had no terminating NUL inside the buffer).
struct StringTable {
  const char* buffer;      // the buffer walked
  const char* buffer_end;  // one past its last byte

  const char* skipped_string_1;
  const char* skipped_string_2;
  const char* path_folders;
  const char* program_path[program_capacity];
  const char* program_document[program_capacity];
  const char* program_arguments[program_capacity];
  const char* finish_program_command;
  const char* file_list;
  const char* previous_install_search;
  const char* carry_over_list;
  const char* previous_install_delete_list;
  const char* previous_install_cancel_message;
  const char* running_program_cancel_message;
  const char* ini_entries;
  const char* service_files;
  const char* dotnet_assembly_files;
  const char* dotnet_assembly_options;
  const char* dotnet_assembly_flags;
  const char* page_title[page_capacity];
  const char* page_subtitle[page_capacity];
  const char* page_text[page_capacity];
  const char* page_help_label[page_capacity];
  const char* page_help_file[page_capacity];
  const char* license_next_caption;
  const char* license_cancel_caption;
  const char* product_name;
  const char* product_version;
  const char* company_name;
  const char* product_description;
  const char* web_address;
  const char* legal_notice;
  const char* caption_ok;
  const char* caption_cancel;
  const char* caption_ignore;
  const char* caption_yes;
  const char* caption_no;
  const char* caption_browse;
  const char* caption_yes_to_all;
  const char* skipped_caption_1;
  const char* skipped_caption_2;
  const char* caption_finish;
  const char* browse_dialog_title;
  const char* skipped_label_1;
  const char* skipped_label_2;
  const char* caption_restart_now;
  const char* caption_restart_later;
  const char* program_group_name;
  const char* group_shortcuts;
  const char* desktop_shortcuts;
  const char* sendto_shortcuts;
  const char* start_menu_shortcuts;
  const char* startup_shortcuts;
  const char* quick_launch_shortcuts;
  const char* programs_shortcuts;
  const char* taskbar_pins;
  const char* start_menu_pins;
  const char* start_pins;
  const char* com_server_files;
  const char* volume_file_lists;
  const char* cabinet_names;
};

// The order of the string table, as one list of steps that the parser walks
// and the builder writes. Each step consumes the strings its kind says.
enum StringStepKind : uint8_t {
  step_slot,           // one string
  step_programs,       // path, document, arguments of each program entry
  step_page_array,     // one string per page
  step_messages,       // title and text of each entry first..last
  step_group_name,     // one string, consumed only when the group list has rows
  step_counted_list,   // as many strings as the count field says
  step_cabinet_names,  // the walk stops here; cabinet_count names follow
};

using StringSlot = const char* StringTable::*;
using PageSlots = const char* (StringTable::*)[page_capacity];

struct StringTableStep {
  StringStepKind kind;
  const char* name;       // slot name (null for programs and messages)
  StringSlot slot;        // step_slot, step_group_name, step_counted_list, step_cabinet_names
  PageSlots pages;        // step_page_array
  uint32_t count_offset;  // settings offset of the count, where the kind has one
  int first_message;      // step_messages
  int last_message;
};

extern const StringTableStep string_table_steps[];
extern const int string_table_step_count;

// The step that assigns the slot of that name (single slots, page arrays,
// lists), or null.
const StringTableStep* find_string_step(const char* name);

// A count field of the settings record by offset, raw.
int32_t settings_int32_at(const SettingsRecord* settings, uint32_t offset);

// Walks the buffer and assigns every slot; fills the titles, texts and states
// of the message entries (an empty title suppresses an entry, except those
// of message_keeps_empty_title) and sets message_confirm_exit's argument to
// product_name. Program and page
// counts are clamped to 0..capacity, list counts below 0 count as 0, and the
// walk never reads outside buffer[0..length).
void parse_string_table(const char* buffer, uint32_t length, const SettingsRecord* settings,
                        StringTable* table, MessageEntry* messages);

// The string after `text` in the table's buffer, or an empty string when
// `text` is not inside the buffer or nothing complete follows it. Used to
// walk the counted lists (shortcut rows, cabinet names).
const char* next_table_string(const StringTable* table, const char* text);

// String `index` of a block of consecutive NUL-terminated strings (the
// component blocks), or an empty string when the block ends first.
const char* block_string(const DataBlockView* block, int32_t index);
