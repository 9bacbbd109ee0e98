// Fuzzes the file list and the lists collected per installed file with
// package-like texts: every row is parsed for every Windows index, fields
// stay NUL-terminated inside their buffers, the chosen destination is a
// piece of the row, and collecting never reads past a list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/file_list.h"
#include "install/install_lists.h"

namespace {

void check_row(const char* row, size_t length, const FileRow& r) {
  const size_t source = std::strlen(r.source);
  const size_t destination = std::strlen(r.destination);
  if (source > file_source_max_length || destination > file_row_max_length) std::abort();
  if (destination > length || source > length) std::abort();
  if (destination > 0 && std::string(row, length).find(r.destination) == std::string::npos) std::abort();
  if (r.skip != 0 && (r.flags & (file_flag_only_64bit | file_flag_only_32bit)) == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is a file list; its first row's source also names the file
  // whose COM, service and .NET rows are collected from the same text.
  std::string list(reinterpret_cast<const char*>(data), size);
  list = list.substr(0, list.find('\0'));

  const char* cursor = list.c_str();
  const char* row;
  size_t length;
  std::string first_source;
  while (next_list_row(&cursor, &row, &length)) {
    for (int32_t os = 0; os <= 10; ++os) {
      FileRow r;
      if (!parse_file_row(row, length, os, os & 1, &r)) {
        if (length <= file_row_max_length && length <= file_source_max_length) std::abort();
        continue;
      }
      check_row(row, length, r);
      if (first_source.empty()) first_source = r.source;
    }
    ItemRow item;
    if (parse_item_row(row, length, &item) && item.path + item.path_length != row + length) std::abort();
  }

  char* collected = nullptr;
  collect_com_servers(list.c_str(), first_source.c_str(), "C:\\dest", &collected);
  collect_services(list.c_str(), first_source.c_str(), "C:\\dest", &collected);
  collect_dotnet_assembly(list.c_str(), list.c_str(), list.c_str(), first_source.c_str(), "C:\\dest", &collected);
  std::free(collected);
  return 0;
}
