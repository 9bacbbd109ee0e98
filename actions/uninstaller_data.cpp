#include "actions/uninstaller_data.h"

#include <cstring>

#include "base/text_case.h"
#include "cabinet/byte_order.h"
#include "install/file_list.h"

namespace {

void put_u32(ByteBuffer* out, uint32_t v) {
  uint8_t b[4];
  write_le32(b, v);
  byte_buffer_append(out, b, 4);
}

// Length n, then the text, its NUL and zeros up to n bytes.
void put_sized(ByteBuffer* out, const char* text, size_t length, uint32_t counter) {
  // The length written is the larger of the counter and length + 1. For "abc", a counter of 10
  // gives 10, the text and seven zeros; a counter of 2 gives 4, the text and its NUL.
  uint32_t n = counter;
  if (n < length + 1) n = static_cast<uint32_t>(length + 1);
  put_u32(out, n);
  byte_buffer_append(out, text, length);
  byte_buffer_append_repeated(out, '\0', n - length);
}

void put_list(ByteBuffer* out, const char* text, uint32_t counter) {
  if (text != nullptr && text[0] != '\0') put_sized(out, text, std::strlen(text), counter);
  else put_u32(out, 0);
}

}  // namespace

int resolve_uninstaller_settings(uint8_t* block, size_t length, ResolveUninstallerPathFn resolve,
                                 void* context) {
  if (length < uninstaller_layout_flag_offset + 4) return 0;
  size_t text = read_le32(block + uninstaller_layout_flag_offset) == 0 ? uninstaller_text_offset_short
                                                                       : uninstaller_text_offset_long;
  if (text >= length) return 0;
  const void* nul = std::memchr(block + text, '\0', length - text);
  if (nul == nullptr) return 0;
  // The offsets that follow count from the byte after the skipped text's NUL. In the short layout
  // the text "ab" starts at 24, its NUL is at 26 and base is 27.
  size_t base = static_cast<size_t>(static_cast<const uint8_t*>(nul) - block) + 1;
  if (base + 4 > length || read_le32(block + base) == 0) return 0;
  // The redirection field lies behind both paths, the second of which ends at 264 + 260 = 524, so
  // this one check covers every access below.
  if (base + uninstaller_redirection_offset + 4 > length) return 0;
  int redirect = 0;
  const size_t offsets[] = {uninstaller_first_path_offset, uninstaller_second_path_offset};
  for (size_t offset : offsets) {
    char* path = reinterpret_cast<char*>(block + base + offset);
    path[uninstaller_path_size - 1] = '\0';  // a path field is always a terminated text
    if (path[0] != '\0') resolve(path, &redirect, context);
  }
  write_le32(block + base + uninstaller_redirection_offset, redirect ? 1u : 0u);
  return 1;
}

int uninstaller_file_beside(const char* program_path, const char* extension, char* out, size_t capacity) {
  size_t length = std::strlen(program_path);
  size_t name = length;
  while (name > 0 && program_path[name - 1] != '\\' && program_path[name - 1] != ':') --name;
  const char* dot = std::strrchr(program_path + name, '.');
  size_t keep = dot != nullptr ? static_cast<size_t>(dot - program_path) : length;
  const size_t added = std::strlen(extension) + 1;
  if (keep + added > capacity) return 0;
  std::memcpy(out, program_path, keep);
  std::memcpy(out + keep, extension, added);
  return 1;
}

int uninstaller_data_path(const char* program_path, char* out, size_t capacity) {
  return uninstaller_file_beside(program_path, ".dat", out, capacity);
}

int service_list_without_passwords(const char* text, ByteBuffer* out) {
  int field = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '|') {
      field = 0;
    } else if (*p == ';') {
      // Separators are copied even around the dropped field, so the later fields keep their
      // positions: "b;n;d;a;pw;0|" becomes "b;n;d;a;;0|". The '|' restarts the count for the next
      // item.
      ++field;
    } else if (field == 4) {
      continue;  // the password
    }
    byte_buffer_append_byte(out, *p);
  }
  return !out->failed;
}

int build_uninstaller_data(ByteBuffer* out, const uint8_t* block, size_t block_length, SizedListView com_servers,
                           SizedListView services, const char* dotnet, SizedListView internet_shortcuts) {
  byte_buffer_append(out, block, block_length);
  put_list(out, com_servers.text, com_servers.size);
  if (services.text != nullptr && services.text[0] != '\0') {
    // The shortened list goes into a buffer of its own because its length must be known before the
    // length prefix is written. The original size counter is still passed on, so the removed
    // characters usually turn into extra zeros at the end.
    ByteBuffer cleared{};
    service_list_without_passwords(services.text, &cleared);
    // A failure of the temporary buffer has to be carried over to out, or the final check would
    // report success without the service list.
    if (cleared.failed) out->failed = 1;
    else put_sized(out, byte_buffer_text(&cleared), cleared.size, services.size);
    byte_buffer_release(&cleared);
  } else {
    put_u32(out, 0);
  }
  // A counter of 0 makes put_sized fall back to the text length + 1.
  put_list(out, dotnet, 0);
  put_list(out, internet_shortcuts.text, internet_shortcuts.size);
  return !out->failed;
}

int find_installed_file(const char* file_list, const char* name, int32_t os_index, int is_wow64, char* out,
                        size_t capacity) {
  const size_t name_length = std::strlen(name);
  const char* cursor = file_list;
  const char* row;
  size_t length;
  FileRow fields;
  while (next_list_row(&cursor, &row, &length)) {
    // The install loop ends at a row it cannot take apart or one without a
    // destination: no later row is installed.
    if (!parse_file_row(row, length, os_index, is_wow64, &fields)) return 0;
    if (fields.skip || fields.is_folder) continue;  // not installed here; a folder row installs no file
    const char* destination = fields.destination;
    if (destination[0] == '\0') return 0;
    const char* stop = destination + std::strlen(destination);
    const char* file = stop;
    while (file > destination && file[-1] != '\\' && file[-1] != ':') --file;
    const size_t file_length = static_cast<size_t>(stop - file);
    // A destination that ends in '\' or ':' has no file name and cannot match.
    if (file_length == 0 || !same_span_ignoring_case(file, file_length, name, name_length)) continue;
    const size_t whole = static_cast<size_t>(stop - destination);
    // The first match decides: if it does not fit, the search ends instead of trying later rows.
    if (whole >= capacity) return 0;
    std::memcpy(out, destination, whole + 1);
    return 1;
  }
  return 0;
}
