// The .NET list and the command lines of the Framework tools started for
// each of its entries. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits of an entry's flag number.
constexpr uint32_t assembly_to_cache = 0x1;
constexpr uint32_t assembly_native_images = 0x2;
constexpr uint32_t assembly_register_com = 0x4;
constexpr uint32_t assembly_run_installers = 0x8;
constexpr uint32_t assembly_codebase = 0x1000;
constexpr uint32_t assembly_force_cache = 0x2000;
constexpr uint32_t assembly_64bit = 0x10000;

// The Framework version folders below "InstallRoot", in the order tried.
constexpr int framework_version_count = 3;
extern const char* const framework_versions[framework_version_count];

// One entry: path|second text|flags|. The texts point into the walked copy.
struct AssemblyEntry {
  const char* path;
  const char* second_text;  // the cache name, for the native-image tool
  uint32_t flags;
};

// Takes the next entry from `*cursor` (a writable copy of the list),
// cutting it at its '|'s; empty fields are skipped. 1 with the entry, 0 at
// the end of the list, -1 when an entry lacks its second or third field.
int next_assembly_entry(char** cursor, AssemblyEntry* out);

// What to start for one entry, in order: regasm, the cache helper, ngen,
// installutil (each only when its flag asks for it).
constexpr size_t assembly_command_capacity = 1024;
struct AssemblyCommands {
  int count;
  char line[4][assembly_command_capacity];
};

// Builds the command lines of `entry` with the tools of `framework_folder`
// (the version folder) and the unpacked cache helper (null or empty: no
// cache step). 1, or 0 when a line does not fit (nothing is then started).
int build_assembly_commands(const AssemblyEntry* entry, const char* framework_folder,
                            const char* cache_helper, AssemblyCommands* out);

// What undoes them, in the reverse order: installutil /u, ngen uninstall,
// the cache helper's "/u" with the assembly's name in the cache (the second
// text, else the file name without its extension), regasm /u. A null or
// empty `framework_folder` leaves out the Framework's tools; a null or
// empty `cache_helper` the cache step. 1, or 0 when a line does not fit.
int build_assembly_undo_commands(const AssemblyEntry* entry, const char* framework_folder,
                                 const char* cache_helper, AssemblyCommands* out);
