/*
 * Starts the .NET Framework tools for each entry of the .NET list. For every entry the walk finds
 * the Framework folder of the matching bitness through the registry, extracts the cache helper if
 * the entry is the first to need it, builds the command lines and starts them without waiting. An
 * entry that does not suit this Windows or whose commands are too long is passed over, while a
 * malformed entry or a missing Framework ends the walk.
 */
#include "actions/win32/net_assemblies.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "actions/assembly_rows.h"
#include "actions/row_text.h"
#include "payload/win32/payload.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"

int find_framework_folder(int view64, char* out, unsigned capacity) {
  HKEY key = nullptr;
  const REGSAM access = KEY_READ | registry_view(view64);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework", 0, access, &key) != ERROR_SUCCESS)
    return 0;
  char root[MAX_PATH];
  const int read = read_text_value(key, "InstallRoot", root, sizeof root);
  RegCloseKey(key);
  if (!read) return 0;
  // The order of framework_versions decides which version wins. A folder left without regasm.exe
  // does not count, so the search moves on to the next version.
  for (const char* version : framework_versions) {
    char folder[MAX_PATH];
    lstrcpynA(folder, root, sizeof folder);
    append_path(folder, version);
    char tool[MAX_PATH];
    lstrcpynA(tool, folder, sizeof tool);
    append_path(tool, "regasm.exe");
    DWORD folder_attributes = GetFileAttributesA(folder);
    if (folder_attributes == INVALID_FILE_ATTRIBUTES || !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (GetFileAttributesA(tool) == INVALID_FILE_ATTRIBUTES) continue;
    return copy_row_field(folder, std::strlen(folder), out, capacity);
  }
  return 0;
}

int register_net_assemblies() {
  if (dotnet_list == nullptr || dotnet_list[0] == '\0') return 0;
  size_t length = std::strlen(dotnet_list);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return 0;
  // The walk runs on a private copy, which leaves dotnet_list whole.
  std::memcpy(copy, dotnet_list, length + 1);

  char helper[MAX_PATH] = {};
  int helper_tried = 0;
  int result = 1;
  char* cursor = copy;
  for (;;) {
    AssemblyEntry entry;
    int taken = next_assembly_entry(&cursor, &entry);
    if (taken == 0) break;
    // Zero means the list has ended; a negative value means an entry lacks a field, and nothing
    // after it is processed.
    if (taken < 0) {
      result = 0;
      break;
    }
    const int is_64bit = (entry.flags & assembly_64bit) != 0;
    if (is_64bit && !is_wow64) {
      log_line("assembly %s: skipped (64-bit)", entry.path);
      continue;
    }
    char framework[MAX_PATH];
    if (!find_framework_folder(is_64bit, framework, sizeof framework)) {
      log_line("assembly %s: no .NET Framework: stop", entry.path);
      result = 0;
      break;
    }
    // The helper is extracted at most once, for the first entry that goes to the cache. After a
    // failure the name stays empty and later entries do not try again.
    if ((entry.flags & assembly_to_cache) && !helper_tried) {
      helper_tried = 1;
      if (!extract_gac_helper(helper)) helper[0] = '\0';
    }
    AssemblyCommands commands;
    if (!build_assembly_commands(&entry, framework, helper, &commands)) {
      log_line("assembly %s: too long", entry.path);
      continue;
    }
    for (int i = 0; i < commands.count; ++i) {
      // WinExec reports success by a value above 31. It tells only that the program started, so a
      // tool's own failure does not reach the log or the result.
      const UINT started = WinExec(commands.line[i], SW_HIDE);
      log_line("assembly %s: %s %s", entry.path, started > 31 ? "started" : "could not start", commands.line[i]);
    }
  }
  if (helper[0] != '\0') DeleteFileA(helper);
  std::free(copy);
  return result;
}
