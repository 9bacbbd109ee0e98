#include "actions/win32/uninstaller_files.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "actions/assembly_rows.h"
#include "actions/path_rules.h"
#include "actions/registry_rows.h"
#include "actions/service_rows.h"
#include "actions/win32/system_path.h"
#include "actions/uninstaller_data.h"
#include "checks/win32/system_probes.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "checks/previous_install_rules.h"
#include "base/win32/run_state.h"
#include "install/file_list.h"
#include "install/win32/install.h"
#include "install/win32/install_recorder.h"
#include "payload/win32/payload.h"

namespace {

int write_file(const char* path, const void* data, size_t length) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  if (length > 0) WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  return 1;
}

// A path of the settings block: a token path becomes its folder and the
// rest; a bare file name becomes the path the install loop gives the file
// of that name on this system.
int resolve_block_path(char* path, int* redirect, void*) {
  char buffer[expand_path_capacity];
  int flag = 0;
  if (path[0] == '<') {
    lstrcpynA(buffer, path, sizeof buffer);
    if (!expand_path_in_place(buffer, &flag)) return 0;
  } else if (std::strchr(path, ':') == nullptr && std::strchr(path, '\\') == nullptr) {
    const char* list = run_strings.file_list != nullptr ? run_strings.file_list : "";
    char destination[file_row_max_length + 1];
    if (!find_installed_file(list, path, os_index, is_wow64, destination, sizeof destination) ||
        !expand_file_destination(destination, buffer, &flag)) {
      return 0;
    }
  } else {
    return 0;
  }
  if (std::strlen(buffer) >= uninstaller_path_size) return 0;
  lstrcpynA(path, buffer, static_cast<int>(uninstaller_path_size));
  if (flag) *redirect = 1;
  return 1;
}

SizedListView view_of(const CollectedList& list) { return {list.text, list.size}; }

// The uninstaller program (its data block) at `path`, with its folder. 1
// when there is none or it was written.
int write_uninstaller_program(const char* path, int redirect) {
  const LoadedDataBlock& program = data_blocks[uninstaller_program_block];
  if (program.data == nullptr || program.length == 0) return 1;
  char folder[expand_path_capacity];
  split_path(folder, sizeof folder, nullptr, 0, path);
  if (folder[0] != '\0') make_recorded_folder(folder, redirect);
  keep_own_file(path, redirect);
  return write_file(path, program.data, program.length);
}

// The data file beside the program at `path`: the settings block with its
// paths resolved, and the collected lists. 1 when there is no block or it
// was written.
int write_uninstaller_data(const char* path, int redirect) {
  LoadedDataBlock& settings = data_blocks[uninstaller_data_block];
  if (settings.data == nullptr || settings.length == 0) return 1;
  char data_path[expand_path_capacity];
  if (!uninstaller_data_path(path, data_path, sizeof data_path)) return 0;
  resolve_uninstaller_settings(settings.data, settings.length, resolve_block_path, nullptr);
  ByteBuffer bytes{};
  keep_own_file(data_path, redirect);
  int ok = build_uninstaller_data(&bytes, settings.data, settings.length, view_of(com_server_list),
                                  view_of(service_list), dotnet_list, view_of(internet_shortcut_list)) &&
           write_file(data_path, bytes.data, bytes.size);
  byte_buffer_release(&bytes);
  return ok;
}

}  // namespace

namespace {

// The uninstaller program's path: its folder token resolved. 0 when it
// cannot be.
int resolved_uninstaller_path(char (&path)[expand_path_capacity], int* redirect) {
  lstrcpynA(path, run_settings.uninstaller_path, sizeof path);
  *redirect = 0;
  return std::strchr(path, '<') == nullptr || expand_path_in_place(path, redirect);
}

}  // namespace

int write_uninstaller_files() {
  if (!run_settings.create_uninstaller) return 1;
  char path[expand_path_capacity];
  int redirect = 0;
  if (!resolved_uninstaller_path(path, &redirect)) return 0;
  if (path[0] == '\0') return 1;

  if (redirect) redirection_off();
  const int result = write_uninstaller_program(path, redirect) && write_uninstaller_data(path, redirect);
  if (redirect) redirection_restore();
  return result;
}

namespace {

// A writable copy of a list's text (the row parsers cut in place), or null.
char* copy_of(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Each item of a "|"-ended list, cut in place.
template <typename Fn>
void for_each_list_item(const char* list, Fn fn) {
  if (list == nullptr) return;
  char* copy = copy_of(list, std::strlen(list));
  if (copy == nullptr) return;
  char* at = copy;
  for (char* end = std::strchr(at, '|'); end != nullptr; end = std::strchr(at, '|')) {
    *end = '\0';
    fn(at);
    at = end + 1;
  }
  std::free(copy);
}

void record_registry_list() {
  const LoadedDataBlock& block = data_blocks[registry_block];
  if (block.data == nullptr || block.length == 0) return;
  char* copy = copy_of(reinterpret_cast<const char*>(block.data), block.length);
  if (copy == nullptr) return;
  char* cursor = copy;
  while (char* text = next_registry_list_row(&cursor, copy + block.length)) {
    RegistryRow row;
    char* subkey = nullptr;
    if (!split_registry_row(text, &row) || (row.view64 && !is_wow64) || !split_registry_key(row.key, &subkey))
      continue;
    record_registry_value(root_key_from_name(row.key), subkey, registry_value_name(row.name), row.view64);
  }
  std::free(copy);
}

// The programs the previous-installation search looks for among the
// running processes: the uninstaller ends them first.
void record_running_programs() {
  const char* cursor = run_strings.previous_install_search;
  if (cursor == nullptr) return;
  SearchEntrySpan span;
  while (next_search_entry(&cursor, &span)) {
    if (span.length < 2 || span.text[0] != method_running) continue;
    char* copy = copy_of(span.text, span.length);
    SearchEntryFields fields;
    if (copy != nullptr && split_search_entry(copy, &fields) && fields.count > 1 && fields.field[1][0] != '\0')
      record_running_program(fields.field[1]);
    std::free(copy);
  }
}

// The assemblies' cache helper is the package's, gone with the setup
// program: a copy beside the uninstaller (its name with ".gac.exe", on the
// record as an installed file) takes the assemblies out of the cache
// again. 1 with its path.
int keep_cache_helper(const char* uninstaller, int redirect, char* kept, size_t capacity) {
  char helper[path_capacity];
  if (!uninstaller_file_beside(uninstaller, ".gac.exe", kept, capacity) || !extract_gac_helper(helper)) return 0;
  if (redirect) redirection_off();
  const int existed = GetFileAttributesA(kept) != INVALID_FILE_ATTRIBUTES;
  const int copied = CopyFileA(helper, kept, FALSE);
  if (redirect) redirection_restore();
  DeleteFileA(helper);
  if (copied) record_installed_file(kept, existed, redirect);
  return copied;
}

// What the steps after this one register, from the lists they take.
void record_later_actions(const char* uninstaller, int redirect) {
  record_running_programs();
  for_each_list_item(com_server_list.text, [](char* item) {
    int is_64bit = 0;
    split_com_item(item, &is_64bit);
    // A 64-bit server is registered only under WOW64.
    if (!is_64bit || is_wow64) record_com_server(item, is_64bit);
  });
  const int view64 = run_settings.is_64bit_package != 0;
  for_each_list_item(service_list.text, [view64](char* item) {
    ServiceDefinition definition;
    if (parse_service_item(item, &definition)) record_service(definition.service_name, view64);
  });
  record_registry_list();
  if (dotnet_list != nullptr) {
    char* copy = copy_of(dotnet_list, std::strlen(dotnet_list));
    char* cursor = copy;
    AssemblyEntry entry;
    char helper[expand_path_capacity] = "";
    int helper_tried = 0;
    while (copy != nullptr && next_assembly_entry(&cursor, &entry) > 0) {
      const int is_64bit = (entry.flags & assembly_64bit) != 0;
      if (is_64bit && !is_wow64) continue;
      if ((entry.flags & assembly_to_cache) && !helper_tried) {
        helper_tried = 1;
        if (!keep_cache_helper(uninstaller, redirect, helper, sizeof helper)) helper[0] = '\0';
      }
      record_assembly(entry.path, entry.second_text, (entry.flags & assembly_to_cache) ? helper : "", entry.flags,
                      is_64bit);
    }
    std::free(copy);
  }
}

}  // namespace

int write_uninstaller_record() {
  if (!run_settings.create_uninstaller) return 1;
  char path[expand_path_capacity];
  int redirect = 0;
  if (!resolved_uninstaller_path(path, &redirect)) return 0;
  char record_path[expand_path_capacity];
  if (path[0] == '\0' || !uninstaller_file_beside(path, ".rec", record_path, sizeof record_path)) return 1;
  record_later_actions(path, redirect);
  if (redirect) redirection_off();
  keep_own_file(record_path, redirect);
  const int written = write_install_record(record_path);
  if (redirect) redirection_restore();
  return written;
}
