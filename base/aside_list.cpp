#include "base/aside_list.h"

#include <cstring>

#include "base/text_case.h"

int append_aside_line(ByteBuffer* out, const AsideLine& line) {
  byte_buffer_append_byte(out, line.view64 ? '1' : '0');
  byte_buffer_append_byte(out, '\t');
  byte_buffer_append_text(out, line.destination);
  byte_buffer_append_byte(out, '\t');
  byte_buffer_append_text(out, line.aside);
  byte_buffer_append_text(out, "\r\n");
  return !out->failed;
}

namespace {

// Length of the folder part of `path`, its last backslash included; 0
// without one.
size_t folder_length(const char* path) {
  const char* last = std::strrchr(path, '\\');
  return last != nullptr ? static_cast<size_t>(last - path) + 1 : 0;
}

}  // namespace

int parse_aside_line(char* line, AsideLine* out) {
  char* first = std::strchr(line, '\t');
  if (first == nullptr) return 0;
  char* second = std::strchr(first + 1, '\t');
  AsideLine parsed = {0, line, first + 1};
  if (second != nullptr) {
    if (first != line + 1 || (line[0] != '0' && line[0] != '1') || std::strchr(second + 1, '\t') != nullptr)
      return 0;
    parsed = {line[0] == '1', first + 1, second + 1};
    *second = '\0';
  }
  *first = '\0';
  const size_t folder = folder_length(parsed.destination);
  // A full path (drive or network) with a file name after its folder.
  if (folder < 3 || parsed.destination[folder] == '\0' ||
      !(parsed.destination[1] == ':' || (parsed.destination[0] == '\\' && parsed.destination[1] == '\\')))
    return 0;
  if (folder_length(parsed.aside) != folder || !same_span_ignoring_case(parsed.aside, folder, parsed.destination, folder) ||
      !is_temporary_file_name(parsed.aside + folder, "~pk"))
    return 0;
  *out = parsed;
  return 1;
}
