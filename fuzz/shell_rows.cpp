// Fuzzes the row rules of the shortcut, pin, COM, service and .NET actions:
// every parser and command-line builder gets the input as its text (cut at
// the first NUL), and path fields get a token folder that is sometimes too
// long for a path buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "actions/assembly_rows.h"
#include "actions/service_rows.h"
#include "actions/shortcut_rows.h"

namespace {

const char* folder(const char* text, void*) {
  static const std::string long_folder(300, 'L');
  return std::strncmp(text, "<L", 2) == 0 ? long_folder.c_str() : "C:\\Folder\\";
}

int lead_81(unsigned char c) { return c == 0x81; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, input.find('\0'));
  size_t total = 0;

  ShortcutEntry entry;
  if (parse_shortcut_entry(input.c_str(), &entry)) {
    char out[260];
    const char* fields[] = {entry.target, entry.arguments, entry.icon_file, entry.start_folder};
    for (const char* field : fields) {
      total += static_cast<size_t>(expand_path_field(field, path_field_needs_rest, folder, nullptr, lead_81, out,
                                                     sizeof out));
      total += std::strlen(out);
    }
    total += static_cast<size_t>(is_internet_target(entry.target));
  }
  char pin[260];
  total += static_cast<size_t>(pin_entry_path(input.c_str(), pin, sizeof pin));

  std::string item = input;
  ServiceDefinition service;
  if (parse_service_item(item.data(), &service)) total += service.service_type + service.start_type;

  item = input;
  int is_64bit = 0;
  split_com_item(item.data(), &is_64bit);
  char command[300];
  total += static_cast<size_t>(com_server_program_command(item.c_str(), command, sizeof command));
  total += static_cast<size_t>(regsvr32_command("C:\\Windows\\System32", item.c_str(), command, sizeof command));

  item = input;
  char* cursor = item.data();
  AssemblyEntry assembly;
  AssemblyCommands commands;
  while (next_assembly_entry(&cursor, &assembly) == 1)
    total += static_cast<size_t>(build_assembly_commands(&assembly, "C:\\Fw", "C:\\gac.exe", &commands));
  return total == SIZE_MAX ? 1 : 0;
}
