// Items of the service list and the registration list, taken apart, with
// the service fields mapped to the values the service manager takes.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// A service item: binary;name;display;account;password;type;start;interactive;error[;replace;]
// The text fields point into the item, which the parse cuts at its ';'s.
struct ServiceDefinition {
  const char* binary_path;
  const char* service_name;
  const char* display_name;
  const char* account;   // null when empty: LocalSystem
  const char* password;  // null when empty
  uint32_t service_type;   // SERVICE_* type bits, interactive flag included
  uint32_t start_type;     // SERVICE_BOOT_START .. SERVICE_DISABLED
  uint32_t error_control;  // SERVICE_ERROR_IGNORE .. SERVICE_ERROR_CRITICAL
  int replace;             // stop and delete a service of that name first
};

// Cuts the item (ended by NUL, its '|' already removed) in place. 1, or 0
// when one of the ';'s after fields 0 to 8 is missing. The replace field is
// read only when a ';' follows it.
int parse_service_item(char* item, ServiceDefinition* out);

// The values of an item's type field.
enum ServiceTypeField : int32_t {
  service_field_own_process = 0,  // and every value not listed
  service_field_share_process = 1,
  service_field_kernel_driver = 2,
  service_field_file_system_driver = 3,
};

// The service manager's values the fields map to (SERVICE_* in the system's
// headers). Start and error fields are taken as they are when in range.
constexpr uint32_t service_kernel_driver = 0x01;
constexpr uint32_t service_file_system_driver = 0x02;
constexpr uint32_t service_own_process = 0x10;
constexpr uint32_t service_share_process = 0x20;
constexpr uint32_t service_interactive_process = 0x100;
constexpr uint32_t service_auto_start = 2;
constexpr uint32_t service_last_start_type = 4;  // disabled
constexpr uint32_t service_error_ignore = 0;
constexpr uint32_t service_last_error_control = 3;  // critical

// The field mappings: unknown values take the defaults (own process, auto
// start, ignore errors); interactive adds service_interactive_process only
// to the process types.
uint32_t service_type_from_field(int32_t type, int32_t interactive);
uint32_t service_start_from_field(int32_t start);
uint32_t service_error_from_field(int32_t error);

// A registration item "path;Y" or "path;N": cut at its last ';' in place.
// *is_64bit is 1 when the flag's first character is 'Y'. An item without ';'
// is a 32-bit item and stays whole.
void split_com_item(char* item, int* is_64bit);

// The command lines of a registration: "\"path\" /REGSERVER" for a server
// program, "\"system\\regsvr32.exe\" /s \"path\"" for a 64-bit library.
// 1, or 0 when the result does not fit.
int com_server_program_command(const char* path, char* out, size_t capacity);
int regsvr32_command(const char* system_folder, const char* path, char* out, size_t capacity);
