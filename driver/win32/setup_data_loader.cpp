#include "driver/win32/setup_data_loader.h"

#include <cstring>

#include "base/icon_block.h"
#include "base/win32/locked_memory.h"
#include "base/win32/path_helpers.h"
#include "base/win32/resource_cabinet.h"
#include "base/win32/run_state.h"
#include "ui/win32/wizard_look.h"

HICON app_icon = nullptr;

namespace {

// Reads exactly `count` bytes; 0 on an error or a short read.
int read_exactly(HANDLE file, void* buffer, uint32_t count) {
  DWORD got = 0;
  return ReadFile(file, buffer, count, &got, nullptr) && got == count ? 1 : 0;
}

// The icon block: read into temporary memory, made into the icon, released at once.
int read_icon_block(HANDLE file, uint32_t length) {
  LoadedDataBlock temporary = locked_memory(length);
  if (temporary.handle == nullptr) return 0;
  int read = read_exactly(file, temporary.data, length);
  if (read) app_icon = make_block_icon(temporary.data, length);
  free_locked(&temporary);
  return read;
}

// The data blocks, the record and the string table, in file order.
int read_setup_data(HANDLE file, uint32_t file_size) {
  uint32_t position = 0;
  for (int i = 0; i < data_block_count; ++i) {
    uint32_t length = 0;
    if (!read_exactly(file, &length, 4)) return 0;
    position += 4;
    // A length beyond the file fails before anything is allocated for it.
    if (length > file_size - position) return 0;
    if (length == 0) continue;
    if (i == skipped_block_0 || i == skipped_block_1) {
      if (SetFilePointer(file, static_cast<LONG>(position + length), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER)
        return 0;
    } else if (i == icon_block) {
      if (!read_icon_block(file, length)) return 0;
    } else {
      LoadedDataBlock block = locked_memory(length);
      if (block.handle == nullptr) return 0;
      data_blocks[i] = block;
      if (!read_exactly(file, block.data, length)) return 0;
    }
    position += length;
  }

  if (file_size - position < settings_record_size) return 0;
  if (!read_exactly(file, &run_settings, settings_record_size)) return 0;
  wizard_look = run_settings.wizard_style;
  position += settings_record_size;

  // Everything after the record is the string table; it must not be empty.
  uint32_t remaining = file_size - position;
  if (remaining == 0) return 0;
  string_table_memory = locked_memory(remaining);
  if (string_table_memory.handle == nullptr) return 0;
  if (!read_exactly(file, string_table_memory.data, remaining)) return 0;
  parse_string_table(reinterpret_cast<const char*>(string_table_memory.data), remaining, &run_settings,
                     &run_strings, message_table);
  return 1;
}

}  // namespace

int extract_setup_data(char (&path)[path_capacity]) {
  // A unique name from the system, made ".dat".
  char cabinet[path_capacity];
  if (!unique_temp_name("in", cabinet)) return 0;
  char* dot = std::strrchr(cabinet, '.');
  if (dot == nullptr || static_cast<size_t>(dot - cabinet) + 5 > sizeof cabinet) return 0;
  std::memcpy(dot, ".dat", 5);

  if (!write_package_resource(setup_data_resource, cabinet)) return 0;
  int unpacked = extract_resource_cabinet(cabinet, path);
  // The cabinet file is of no further use, whatever the outcome.
  DeleteFileA(cabinet);
  return unpacked;
}

int load_setup_data(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  int loaded = size != INVALID_FILE_SIZE && high == 0 && read_setup_data(file, size);
  CloseHandle(file);
  return loaded;
}

HICON make_block_icon(const uint8_t* block, uint32_t length) {
  IconBlockImage icon;
  if (!parse_icon_block(block, length, &icon)) return nullptr;
  // The icon calls take the bits as writable, though they only read them.
  BYTE* bits = const_cast<BYTE*>(icon.image);
  HICON made = CreateIconFromResourceEx(bits, icon.size, TRUE, 0x00030000, icon.width, icon.height, 0);
  if (made == nullptr && icon.bit_count != 16) made = CreateIconFromResource(bits, icon.size, TRUE, 0x00030000);
  return made;
}

void release_setup_data() {
  for (LoadedDataBlock& block : data_blocks) free_locked(&block);
  free_locked(&string_table_memory);
  // The slots pointed into the string table.
  run_strings = {};
}

void destroy_app_icon() {
  if (app_icon != nullptr) DestroyIcon(app_icon);
  app_icon = nullptr;
}
