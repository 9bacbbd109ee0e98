/*
 * Cuts service and registration items apart in place, maps the numeric service fields to service
 * manager values, and builds the quoted command lines that register COM servers.
 * parse_service_item takes the fields from left to right through take_field, reads the numbers
 * with parse_row_number and hands them to the three mapping functions. The text pointers it stores
 * refer to the item's own buffer, so that buffer must outlive the ServiceDefinition, and an item
 * that has been cut cannot be parsed again.
 */
#include "actions/service_rows.h"

#include <cstddef>
#include <cstring>

#include "actions/row_text.h"

namespace {

// Cuts the field at *at up to its ';' and moves past it; null when the ';'
// is missing.
char* take_field(char** at) {
  char* field = *at;
  char* end = std::strchr(field, ';');
  if (end == nullptr) return nullptr;
  *end = '\0';
  *at = end + 1;
  return field;
}

}  // namespace

uint32_t service_type_from_field(int32_t type, int32_t interactive) {
  switch (type) {
    case service_field_kernel_driver: return service_kernel_driver;
    case service_field_file_system_driver: return service_file_system_driver;
    case service_field_share_process:
      // An interactive shared process gives 0x20 | 0x100 = 0x120.
      return service_share_process | (interactive != 0 ? service_interactive_process : 0);
    default: return service_own_process | (interactive != 0 ? service_interactive_process : 0);
  }
}

uint32_t service_start_from_field(int32_t start) {
  // A start field of 4 stays 4, while 5 or -1 becomes 2.
  return start >= 0 && static_cast<uint32_t>(start) <= service_last_start_type ? static_cast<uint32_t>(start)
                                                                                 : service_auto_start;
}

uint32_t service_error_from_field(int32_t error) {
  return error >= 0 && static_cast<uint32_t>(error) <= service_last_error_control ? static_cast<uint32_t>(error)
                                                                                    : service_error_ignore;
}

int parse_service_item(char* item, ServiceDefinition* out) {
  *out = ServiceDefinition{};
  char* fields[9];
  char* at = item;
  for (char*& field : fields) {
    field = take_field(&at);
    // The ';'s before the missing one are already overwritten by now, while *out is still all
    // zero.
    if (field == nullptr) return 0;
  }
  out->binary_path = fields[0];
  out->service_name = fields[1];
  out->display_name = fields[2];
  out->account = fields[3][0] != '\0' ? fields[3] : nullptr;
  out->password = fields[4][0] != '\0' ? fields[4] : nullptr;
  out->service_type = service_type_from_field(parse_row_number(fields[5]), parse_row_number(fields[7]));
  out->start_type = service_start_from_field(parse_row_number(fields[6]));
  out->error_control = service_error_from_field(parse_row_number(fields[8]));
  // The tail "1;" sets replace, but "1" without its ';' makes take_field return null and leaves
  // replace 0.
  char* replace = take_field(&at);
  out->replace = replace != nullptr && parse_row_number(replace) != 0;
  return 1;
}

void split_com_item(char* item, int* is_64bit) {
  *is_64bit = 0;
  // Searching from the end keeps a path that itself holds a ';' whole: "a;b;Y" gives the path
  // "a;b" and the flag 1.
  char* last = std::strrchr(item, ';');
  if (last == nullptr) return;
  *last = '\0';
  *is_64bit = last[1] == 'Y';
}

int com_server_program_command(const char* path, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  // The && chain stops at the first piece that does not fit; the pieces already appended are then
  // wiped, so a cut command line is not left in out.
  int ok = append_text(out, capacity, "\"") && append_text(out, capacity, path) &&
           append_text(out, capacity, "\" /REGSERVER");
  if (!ok) out[0] = '\0';
  return ok;
}

int regsvr32_command(const char* system_folder, const char* path, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  size_t folder_length = std::strlen(system_folder);
  int needs_separator = folder_length > 0 && system_folder[folder_length - 1] != '\\';
  int ok = append_text(out, capacity, "\"") && append_text(out, capacity, system_folder) &&
           (!needs_separator || append_text(out, capacity, "\\")) &&
           append_text(out, capacity, "regsvr32.exe\" /s \"") && append_text(out, capacity, path) &&
           append_text(out, capacity, "\"");
  if (!ok) out[0] = '\0';
  return ok;
}
