// What setup writes for the uninstaller: the settings block with its two
// paths resolved in place, and the data file beside the uninstaller program
// (the block, then the registration, service, .NET and internet-shortcut
// lists). Portable: the Win32 side (uninstaller_files.h) supplies the
// folders and writes the files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_buffer.h"

// A growing list: its text and the running size counter (which may exceed
// the text length; bytes after the NUL have no meaning).
struct SizedListView {
  const char* text;  // null: absent
  uint32_t size;
};

// Offsets inside the settings block, counted from the int32 that follows
// the skipped text.
constexpr size_t uninstaller_layout_flag_offset = 20;
constexpr size_t uninstaller_text_offset_short = 24;
constexpr size_t uninstaller_text_offset_long = 84;
constexpr size_t uninstaller_first_path_offset = 4;
constexpr size_t uninstaller_second_path_offset = 264;
constexpr size_t uninstaller_redirection_offset = 796;
constexpr size_t uninstaller_path_size = 260;

// Resolves one path of the block in place (260 bytes); sets *redirect when
// the resolved folder needs file-system redirection off. 1 when resolved.
using ResolveUninstallerPathFn = int (*)(char* path, int* redirect, void* context);

// Finds the folder entries of the settings block and resolves both paths
// with `resolve`, then stores the redirection flag. A block too short for
// what it announces, or whose count is 0, is left as it is. 1 when the
// paths were resolved.
int resolve_uninstaller_settings(uint8_t* block, size_t length, ResolveUninstallerPathFn resolve,
                                 void* context);

// The data file's path: the program path with the text after the last '.'
// of its file name replaced by "dat", or ".dat" appended. 0 when it would
// not fit `capacity`.
int uninstaller_data_path(const char* program_path, char* out, size_t capacity);

// The program path with the text after the last '.' of its file name
// replaced by `extension` (".dat", ".rec"), or `extension` appended. 0 when
// it would not fit `capacity`.
int uninstaller_file_beside(const char* program_path, const char* extension, char* out, size_t capacity);

// The service list with every item's password field (the fifth field)
// emptied: the data file lies where ordinary users can read it. Appended
// to `out`; 0 when `out` could not grow.
int service_list_without_passwords(const char* text, ByteBuffer* out);

// The whole data file: the block, then each list as its 32-bit length and
// bytes (or a single 0 when absent or empty). The registration, service and
// internet-shortcut lists take their size counter as length (text, NUL,
// zeros); the .NET list its text length + 1. The service list is written
// without passwords. Appended to `out`; 0 when `out` could not grow.
int build_uninstaller_data(ByteBuffer* out, const uint8_t* block, size_t block_length, SizedListView com_servers,
                           SizedListView services, const char* dotnet, SizedListView internet_shortcuts);

// The destination (tokens unexpanded) that the install loop gives the first
// file row of `file_list` it installs on Windows index `os_index` (under
// WOW64 or not) whose destination's file name is `name` (case ignored): the
// row's per-version destination where one applies, rows for the other
// bitness passed over. Copied into `out`; 1, or 0 when no installed row
// names it or it does not fit.
int find_installed_file(const char* file_list, const char* name, int32_t os_index, int is_wow64, char* out,
                        size_t capacity);
