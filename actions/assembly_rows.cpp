#include "actions/assembly_rows.h"

#include <cstring>

#include "actions/row_text.h"

const char* const framework_versions[framework_version_count] = {"v2.0.50727", "v1.1.4322",
                                                                 "v1.0.3705"};

namespace {

// The next non-empty field up to a '|', cut in place; null at the end.
char* next_field(char** cursor) {
  char* at = *cursor;
  while (*at == '|') ++at;
  if (*at == '\0') {
    *cursor = at;
    // The cursor stays on the final NUL, so further calls keep returning null.
    return nullptr;
  }
  char* end = std::strchr(at, '|');
  if (end != nullptr) {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = at + std::strlen(at);
  }
  return at;
}

// "\"folder\\tool\"": the tool of the Framework folder in double quotes.
int append_tool(char* out, size_t capacity, const char* folder, const char* tool) {
  size_t length = std::strlen(folder);
  // "C:\Fw" and "C:\Fw\" both give "C:\Fw\regasm.exe"; an empty folder gives the bare tool name.
  int separator = length > 0 && folder[length - 1] != '\\';
  return append_text(out, capacity, "\"") && append_text(out, capacity, folder) &&
         (!separator || append_text(out, capacity, "\\")) && append_text(out, capacity, tool) &&
         append_text(out, capacity, "\"");
}

int append_quoted(char* out, size_t capacity, const char* text) {
  return append_text(out, capacity, "\"") && append_text(out, capacity, text) &&
         append_text(out, capacity, "\"");
}

}  // namespace

int next_assembly_entry(char** cursor, AssemblyEntry* out) {
  *out = AssemblyEntry{};
  char* path = next_field(cursor);
  if (path == nullptr) return 0;
  char* second = next_field(cursor);
  char* flags = second != nullptr ? next_field(cursor) : nullptr;
  // One test covers both missing fields, because `flags` is also null when `second` is.
  if (flags == nullptr) return -1;
  out->path = path;
  out->second_text = second;
  out->flags = static_cast<uint32_t>(parse_row_number(flags));
  return 1;
}

int build_assembly_commands(const AssemblyEntry* entry, const char* framework_folder,
                            const char* cache_helper, AssemblyCommands* out) {
  *out = AssemblyCommands{};
  const size_t cap = assembly_command_capacity;
  const uint32_t flags = entry->flags;
  // Once an append fails, the later steps still raise `count` but write nothing; the reset at the
  // end discards them all.
  int ok = 1;
  if (flags & assembly_register_com) {
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "regasm.exe") && append_text(line, cap, " ") &&
         append_quoted(line, cap, entry->path) && append_text(line, cap, " /silent") &&
         (!(flags & assembly_codebase) || append_text(line, cap, " /codebase"));
  }
  if ((flags & assembly_to_cache) && cache_helper != nullptr && cache_helper[0] != '\0') {
    char* line = out->line[out->count++];
    ok = ok && append_text(line, cap, cache_helper) && append_text(line, cap, " /i ") &&
         append_quoted(line, cap, entry->path) &&
         (!(flags & assembly_force_cache) || append_text(line, cap, " /f"));
  }
  if (flags & assembly_native_images) {
    // An entry bound for the cache is named to ngen by its second text, otherwise by its path:
    // flags 0x3 pick second_text, 0x2 picks path.
    const char* target = (flags & assembly_to_cache) ? entry->second_text : entry->path;
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "ngen.exe") && append_text(line, cap, " install ") &&
         append_quoted(line, cap, target) && append_text(line, cap, " /silent");
  }
  if (flags & assembly_run_installers) {
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "installutil.exe") &&
         append_text(line, cap, " /LogFile= ") && append_quoted(line, cap, entry->path);
  }
  // Clears the lines that did fit too, so a caller never sees a partial set.
  if (!ok) *out = AssemblyCommands{};
  return ok;
}

int build_assembly_undo_commands(const AssemblyEntry* entry, const char* framework_folder,
                                 const char* cache_helper, AssemblyCommands* out) {
  *out = AssemblyCommands{};
  const size_t cap = assembly_command_capacity;
  const uint32_t flags = entry->flags;
  const bool framework = framework_folder != nullptr && framework_folder[0] != '\0';
  const bool cached = (flags & assembly_to_cache) != 0;
  int ok = 1;
  if (framework && (flags & assembly_run_installers)) {
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "installutil.exe") &&
         append_text(line, cap, " /u /LogFile= ") && append_quoted(line, cap, entry->path);
  }
  if (framework && (flags & assembly_native_images)) {
    const char* target = cached && entry->second_text[0] != '\0' ? entry->second_text : entry->path;
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "ngen.exe") && append_text(line, cap, " uninstall ") &&
         append_quoted(line, cap, target) && append_text(line, cap, " /silent");
  }
  if (cached && cache_helper != nullptr && cache_helper[0] != '\0') {
    char name[assembly_command_capacity];
    if (entry->second_text[0] != '\0') {
      ok = ok && copy_row_field(entry->second_text, std::strlen(entry->second_text), name, sizeof name);
    } else {
      const char* file = std::strrchr(entry->path, '\\');
      file = file != nullptr ? file + 1 : entry->path;
      const char* dot = std::strrchr(file, '.');
      const size_t length = dot != nullptr ? static_cast<size_t>(dot - file) : std::strlen(file);
      ok = ok && copy_row_field(file, length, name, sizeof name);
    }
    char* line = out->line[out->count++];
    ok = ok && append_quoted(line, cap, cache_helper) && append_text(line, cap, " /u ") &&
         append_quoted(line, cap, name);
  }
  if (framework && (flags & assembly_register_com)) {
    char* line = out->line[out->count++];
    ok = ok && append_tool(line, cap, framework_folder, "regasm.exe") && append_text(line, cap, " /u ") &&
         append_quoted(line, cap, entry->path) && append_text(line, cap, " /silent");
  }
  if (!ok) *out = AssemblyCommands{};
  return ok;
}
