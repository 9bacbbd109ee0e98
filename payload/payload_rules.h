// The text and number rules of the payload phase: which message a reader
// error becomes, the list of cabinets still to extract, progress positions,
// the extract-folder rule, and walking the volume and file lists. The Win32
// side (payload/win32/payload.h) does the files and windows. Portable code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/message_table.h"

// The internal error numbers of the payload: a cabinet that could not be
// opened or extracted, pieces that could not be joined, a joined cabinet
// that is not there afterwards.
constexpr uint32_t payload_cabinet_error = 201;
constexpr uint32_t payload_join_error = 97;
constexpr uint32_t payload_joined_file_missing = 96;

// What the user sees for a reader error code: `index` is -1 for nothing;
// `number` goes with message_internal_error; `shows_target` is 1 when the file being
// written is the message's path (target_file).
struct PayloadErrorMessage {
  int index;
  uint32_t number;
  int shows_target;
};
PayloadErrorMessage payload_error_message(int32_t code);

// The cabinets of a phase still to extract: `count` pointers to the names
// of the cabinet-name list; an entry becomes null once taken, or once the
// reader has moved past its cabinet while following a continued folder.
struct PendingCabinetList {
  const char** names;
  int32_t count;
};

// The first entry still pending, cleared; null when none is left.
const char* take_pending_cabinet(PendingCabinetList* list);

// Clears every pending entry named `name` (ASCII letters compared without
// case). Returns the number of entries cleared.
int clear_pending_cabinet(PendingCabinetList* list, const char* name);

// index / count * 100, in whole percent (0 when count is not above 0).
int32_t cabinet_set_position(int32_t cabinet_index, int32_t cabinet_count);

// The position while reading a cabinet file: the share of the cabinet read
// (bytes_read / cabinet_size, in percent) placed within the cabinet's
// share of the set. 0-100 for counts inside the set; cabinet_size must be
// above 0.
int32_t cabinet_read_position(int32_t cabinet_index, int32_t cabinet_count, uint64_t bytes_read,
                              uint64_t cabinet_size);

// The extract-folder rule of the payload join: "<Exe>" alone or followed by
// '\' and a subpath means exe_folder plus that subpath; a path without '<'
// is taken as it stands; any other token (or "<Exe>" followed by anything
// else) leaves `folder` unchanged. 1 when `folder` (capacity bytes) was
// replaced; a result that does not fit leaves it unchanged and gives 0.
int apply_extract_folder(char* folder, size_t capacity, const char* extract_folder, const char* exe_folder);

// The volume list: parts separated by '|', each a list of names each
// followed by ';'. Walking: a cursor starts at the list's text.
// next_volume_part moves the cursor past the next non-empty part and gives
// that part as [begin, end); 0 when none is left.
int next_volume_part(const char** cursor, const char** begin, const char** end);

// The next name of a part [*cursor, end): copies it into `name` and moves
// past its ';'. 1 for a name; 0 when no name followed by ';' is left (a last name without
// ';' is not taken); -1 when the name does not fit `capacity` - 1 bytes.
int next_volume_name(const char** cursor, const char* end, char* name, size_t capacity);

// The file list's rows end with '|'; the source name is the text up to the
// row's first ';' (or the whole row without one). Copies the next row's
// source into `name` and moves the cursor past the row; 0 when no row is
// left. A source too long for `capacity` - 1 bytes gives an empty name.
int next_file_row_source(const char** cursor, char* name, size_t capacity);
