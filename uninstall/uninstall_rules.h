// The uninstaller's rules: its command line, which record entries it acts
// on, the order of the undo, its exit codes and the batch file that removes
// its own files once it has ended. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/install_record.h"

// Exit codes (docs/exit-codes.md).
constexpr int uninstall_removed = 0;
constexpr int uninstall_restart_needed = 3010;
constexpr int uninstall_cancelled = 1602;
constexpr int uninstall_failed = 1603;

struct UninstallOptions {
  int quiet;              // /S, /quiet, /q, /qn, /silent, /verysilent (any case): no window, every default
  char log_path[1024];    // -log FILE, or empty
  char copy_of[1024];     // the program this run is a temporary copy of (/copy-of "PATH"), or empty
};

// Reads the whole command line (the program's own name first, passed
// over). Unknown words are passed over too. 1, or 0 when a quoted argument lacks its
// closing quote or a path does not fit.
int parse_uninstall_command_line(const char* command_line, UninstallOptions* out);

// The kinds in the order the uninstall takes them: the reverse of the
// install's (registrations first, files and then folders last).
extern const uint8_t uninstall_kind_order[];
extern const size_t uninstall_kind_count;

// Whether a path of the record may be acted on: a full local path
// ("X:\..."), its drive one of `drives` (upper-case letters; the drives
// the install used: the system's and the uninstaller's own), with no ".",
// ".." or empty component, no component ending in "." or a blank (the
// system would strip them and name another file), no stream (":"), no
// wildcard or device character, no control character. Links and junctions
// on the way are the Win32 side's check.
enum PathVerdict {
  path_accepted = 0,
  path_not_full,     // relative, UNC or device path
  path_other_drive,
  path_bad_component,
  path_bad_character,
};
PathVerdict check_record_path(const char* path, size_t length, const char* drives);

// Whether a registry entry may be acted on: a known root and a subkey that
// is not empty, has no empty or "." / ".." component and no control
// character (a tampered entry never names a root itself).
bool registry_entry_acceptable(uint32_t root, const char* subkey, size_t length);

// The batch file that removes what the uninstaller cannot remove while it
// runs: each of `files` (its own program, run from elsewhere) is deleted,
// again and again until it is gone, then each of `folders` in order is
// removed when empty, then the batch file itself. 0 when it does not fit.
int self_removal_batch_text(const char* const* files, size_t file_count, const char* const* folders,
                            size_t folder_count, const char* batch_path, char* out, size_t capacity);

// A registry value's old data as the record keeps it: the text itself, or
// hex digits when the record's aux has its high bit set. Decoded into
// `out` (at least length bytes); the byte count, or -1 for bad hex.
long decode_old_value(const char* text, uint32_t length, uint32_t aux, uint8_t* out);
constexpr uint32_t old_value_is_hex = 0x80000000u;

// The Path value without every entry equal to `entry` (case ignored);
// the other entries stay as they stand. Appended to `out`; 1 when an entry
// was removed, 0 when none was (or `out` could not grow).
int path_without_entry(const char* path_value, const char* entry, size_t length, ByteBuffer* out);
