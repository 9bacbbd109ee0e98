#include "install/win32/direct_writes.h"

#include <windows.h>

#include <cstring>

#include "base/setting_values.h"
#include "base/text_case.h"
#include "base/byte_buffer.h"
#include "base/name_hash.h"
#include "base/path_text.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "install/file_list.h"
#include "install/win32/install.h"
#include "install/win32/install_recorder.h"

namespace {

// One file row in the tables: where the row is in the file list and its
// place among the rows. A source named by more than one row, and a row whose
// destination another row names too, are marked `shared`: theirs goes the
// extraction folder's way.
struct RowSlot {
  uint32_t offset;  // of the row in run_strings.file_list
  uint32_t length;
  int32_t index;    // -1: an empty slot
  uint32_t destination_hash;
  int32_t shared;
};

// Two open-addressed tables of the same size: by source name and by
// destination (folded case). A destination slot holds the source slot's
// number.
RowSlot* sources = nullptr;
uint32_t* destinations = nullptr;
uint32_t slot_mask = 0;

// Per row: 0 not written here, 1 written, 2 being written.
uint8_t* row_states = nullptr;
int32_t row_count = 0;

// The folders the extraction made for a row's file, recorded only when the
// loop reaches the row (a loop that ends before it takes them away again,
// so that the record holds what the loop did): groups of the row's number
// (4 bytes) and its folders, outermost first, each NUL-ended, and an empty
// name. folder_groups[row] is the offset of its group, -1 for none (or
// recorded).
ByteBuffer made_folders = {};
int32_t* folder_groups = nullptr;

struct CurrentWrite {
  int32_t index;  // -1: none
  int set_attributes;
  uint32_t attributes;
  char destination[MAX_PATH];
};
CurrentWrite current = {-1, 0, 0, {}};
char extraction_folder[MAX_PATH];

// A cabinet name and a row's source compare with '/' as '\' and without
// the source's leading '\'; the bytes otherwise as they are, so that no
// folding can make two names of a double-byte code page one.
char separator_of(char c) { return c == '/' ? '\\' : c; }
const char* without_leading_separator(const char* name) {
  while (*name == '\\' || *name == '/') ++name;
  return name;
}

uint32_t name_hash(const char* name, size_t length) {
  uint32_t hash = name_hash_start;
  for (size_t i = 0; i < length; ++i) hash = name_hash_step(hash, static_cast<uint8_t>(separator_of(name[i])));
  return hash;
}

uint32_t folded_hash(const char* text) {
  uint32_t hash = name_hash_start;
  for (; *text != '\0'; ++text) hash = name_hash_step(hash, static_cast<uint8_t>(fold_ascii_case(*text)));
  return hash;
}

bool same_name(const char* a, size_t a_length, const char* b, size_t b_length) {
  if (a_length != b_length) return false;
  for (size_t i = 0; i < a_length; ++i)
    if (separator_of(a[i]) != separator_of(b[i])) return false;
  return true;
}

// Whether `text[0..length)` names a working-folder token, without case.
bool names_working_folder(const char* text, size_t length) {
  static const char part[] = "temp>";
  for (size_t i = 0; i + sizeof part - 1 <= length; ++i)
    if (same_span_ignoring_case(text + i, sizeof part - 1, part, sizeof part - 1)) return true;
  return false;
}

// The package may have its files written straight to their destinations:
// it extracts a payload, rolls back a cancelled run (where a cancel keeps
// what was installed, the rows must come in their order), has no extract
// folder of its own, and names no file of its working folder anywhere
// (a program run from there, say, needs the extracted copy).
bool package_allows_direct_writes() {
  const int32_t source = run_settings.payload_source;
  if (source != payload_in_resources && source != payload_in_cabinets) return false;
  if (run_settings.keep_files_on_cancel || run_settings.use_extract_folder) return false;
  if (run_strings.buffer != nullptr &&
      names_working_folder(run_strings.buffer, static_cast<size_t>(run_strings.buffer_end - run_strings.buffer)))
    return false;
  for (const LoadedDataBlock& block : data_blocks)
    if (block.data != nullptr && names_working_folder(reinterpret_cast<const char*>(block.data), block.length))
      return false;
  return true;
}

// The row's fields and expanded destination; 0 when the row is not one
// whose file may be written straight to its destination.
int direct_row(const char* row, size_t length, FileRow* fields, char (&destination)[MAX_PATH]) {
  if (!parse_file_row(row, length, os_index, is_wow64, fields) || fields->skip || fields->is_folder) return 0;
  int is_64bit_folder = 0;
  if (fields->destination[0] == '\0' || !expand_file_destination(fields->destination, destination, &is_64bit_folder) ||
      is_64bit_folder || destination[0] == '\0')
    return 0;
  char extracted[MAX_PATH];
  lstrcpynA(extracted, extraction_folder, sizeof extracted);
  append_path(extracted, fields->source);
  return lstrcmpiA(extracted, destination) != 0;
}

RowSlot* find_source(const char* name, size_t length) {
  const char* list = run_strings.file_list;
  for (uint32_t at = name_hash(name, length) & slot_mask;; at = (at + 1) & slot_mask) {
    RowSlot* slot = &sources[at];
    if (slot->index < 0) return slot;
    // The row's source field: up to its first ';'.
    const char* row = list + slot->offset;
    const char* end = static_cast<const char*>(std::memchr(row, ';', slot->length));
    const char* source = without_leading_separator(row);
    const size_t source_length = static_cast<size_t>((end != nullptr ? end : row + slot->length) - source);
    if (same_name(source, source_length, name, length)) return slot;
  }
}

// The tables of every file row; 0 when memory is short.
int build_tables() {
  row_count = count_list_rows(run_strings.file_list);
  if (row_count <= 0) return 0;
  uint32_t size = 16;
  while (size < static_cast<uint32_t>(row_count) * 2) size *= 2;
  HANDLE heap = GetProcessHeap();
  sources = static_cast<RowSlot*>(HeapAlloc(heap, 0, size * sizeof(RowSlot)));
  destinations = static_cast<uint32_t*>(HeapAlloc(heap, 0, size * sizeof(uint32_t)));
  row_states = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(row_count)));
  folder_groups = static_cast<int32_t*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(row_count) * sizeof(int32_t)));
  if (sources == nullptr || destinations == nullptr || row_states == nullptr || folder_groups == nullptr) return 0;
  for (int32_t i = 0; i < row_count; ++i) folder_groups[i] = -1;
  slot_mask = size - 1;
  for (uint32_t i = 0; i < size; ++i) {
    sources[i].index = -1;
    destinations[i] = UINT32_MAX;
  }
  const char* list = run_strings.file_list;
  const char* row;
  size_t length;
  for (int32_t index = 0; next_list_row(&list, &row, &length); ++index) {
    FileRow fields;
    char destination[MAX_PATH];
    if (!direct_row(row, length, &fields, destination)) continue;
    const char* source = without_leading_separator(fields.source);
    RowSlot* slot = find_source(source, std::strlen(source));
    if (slot->index >= 0) {
      slot->shared = 1;
      continue;
    }
    *slot = RowSlot{static_cast<uint32_t>(row - run_strings.file_list), static_cast<uint32_t>(length), index,
                    folded_hash(destination), 0};
    const uint32_t number = static_cast<uint32_t>(slot - sources);
    // Rows with the same destination hash are all left to the extraction
    // folder (a rare false match costs only the copy).
    for (uint32_t at = slot->destination_hash & slot_mask;; at = (at + 1) & slot_mask) {
      if (destinations[at] == UINT32_MAX) {
        destinations[at] = number;
        break;
      }
      RowSlot* other = &sources[destinations[at]];
      if (other->destination_hash == slot->destination_hash) {
        other->shared = slot->shared = 1;
        break;
      }
    }
  }
  return 1;
}

int make_and_note(const char* folder, void*) {
  if (CreateDirectoryA(folder, nullptr)) {
    byte_buffer_append(&made_folders, folder, std::strlen(folder) + 1);
    return 1;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

// The folders of `destination` for row `index`, noted as its own.
int make_folders_of(const char* destination, int32_t index) {
  char folder[MAX_PATH] = {};
  split_path(folder, sizeof folder, nullptr, 0, destination);
  if (folder[0] == '\0') return 0;
  const size_t start = made_folders.size;
  const uint32_t number = static_cast<uint32_t>(index);
  byte_buffer_append(&made_folders, &number, sizeof number);
  const int made = walk_folder_path(folder, ansi_lead_byte, make_and_note, nullptr);
  if (made_folders.size == start + sizeof number) {
    made_folders.size = start;
  } else {
    byte_buffer_append_byte(&made_folders, '\0');
    if (!made_folders.failed) folder_groups[index] = static_cast<int32_t>(start);
  }
  return made;
}

// Each folder of the group at `offset`, in order.
template <typename Visit>
void each_folder_of_group(size_t offset, Visit visit) {
  for (const char* folder = made_folders.data + offset + sizeof(uint32_t); *folder != '\0';
       folder += std::strlen(folder) + 1)
    visit(folder);
}

// The offset of the group after the one at `at`.
size_t next_group(size_t at) {
  at += sizeof(uint32_t);
  while (made_folders.data[at] != '\0') at += std::strlen(made_folders.data + at) + 1;
  return at + 1;
}

HANDLE open_destination(void*, const char* name, char* path) {
  const char* bare = without_leading_separator(name);
  const RowSlot* slot = find_source(bare, std::strlen(bare));
  if (slot->index < 0 || slot->shared || row_states[slot->index] != 0) return INVALID_HANDLE_VALUE;
  FileRow fields;
  char destination[MAX_PATH];
  if (!direct_row(run_strings.file_list + slot->offset, slot->length, &fields, destination))
    return INVALID_HANDLE_VALUE;
  // Made new: a file that is there already (or a folder) is the install
  // loop's to judge under the replacement rules.
  constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE file = CreateFileA(destination, access, FILE_SHARE_READ, nullptr, CREATE_NEW, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND && make_folders_of(destination, slot->index))
    file = CreateFileA(destination, access, FILE_SHARE_READ, nullptr, CREATE_NEW, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  current.index = slot->index;
  current.set_attributes = fields.set_attributes;
  current.attributes = fields.attributes;
  lstrcpynA(current.destination, destination, sizeof current.destination);
  lstrcpynA(path, destination, MAX_PATH);
  row_states[slot->index] = 2;
  return file;
}

void close_destination(void*, int complete) {
  if (current.index < 0) return;
  if (complete) {
    if (current.set_attributes) SetFileAttributesA(current.destination, current.attributes);
    row_states[current.index] = 1;
  } else {
    SetFileAttributesA(current.destination, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(current.destination);
    row_states[current.index] = 0;
  }
  current.index = -1;
}

EntryDestinations entry_destinations = {nullptr, open_destination, close_destination};

}  // namespace

const EntryDestinations* begin_direct_writes(const char* folder) {
  free_direct_writes();
  if (!package_allows_direct_writes()) return nullptr;
  lstrcpynA(extraction_folder, folder, sizeof extraction_folder);
  if (!build_tables()) {
    free_direct_writes();
    return nullptr;
  }
  return &entry_destinations;
}

void end_direct_writes() {
  // The reader has closed the file's handle by now.
  close_destination(nullptr, 0);
}

int reach_direct_write(int32_t index, const char* destination) {
  if (row_states == nullptr || index < 0 || index >= row_count) return 0;
  if (folder_groups[index] >= 0) {
    each_folder_of_group(static_cast<size_t>(folder_groups[index]),
                         [](const char* folder) { record_made_folder(folder, 0, 0); });
    folder_groups[index] = -1;
  }
  if (row_states[index] != 1) return 0;
  record_installed_file(destination, 0, 0);
  return 1;
}

void withdraw_direct_writes_from(int32_t from) {
  if (row_states == nullptr) return;
  const char* list = run_strings.file_list;
  const char* row;
  size_t length;
  for (int32_t index = 0; index < row_count && next_list_row(&list, &row, &length); ++index) {
    if (index < from || row_states[index] != 1) continue;
    FileRow fields;
    char destination[MAX_PATH];
    if (!direct_row(row, length, &fields, destination)) continue;
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    log_line("withdrawn %s (written by the extraction for a row not reached): %s", destination,
             DeleteFileA(destination) ? "done" : "failed");
    row_states[index] = 0;
  }
  // The folders made for those rows, innermost first. One that holds a
  // file the loop did install stays, recorded before every other entry,
  // so that the rollback takes it after that file.
  size_t groups = 0;
  for (size_t at = 0; at < made_folders.size; ++groups) at = next_group(at);
  size_t* starts = groups > 0 ? static_cast<size_t*>(HeapAlloc(GetProcessHeap(), 0, groups * sizeof(size_t))) : nullptr;
  if (starts == nullptr) return;
  size_t count = 0;
  for (size_t at = 0; at < made_folders.size; at = next_group(at)) starts[count++] = at;
  while (count-- > 0) {
    const size_t start = starts[count];
    uint32_t number = 0;
    std::memcpy(&number, made_folders.data + start, sizeof number);
    const int32_t index = static_cast<int32_t>(number);
    if (index < from || index >= row_count || folder_groups[index] != static_cast<int32_t>(start)) continue;
    const char* names[MAX_PATH / 2];
    int made = 0;
    each_folder_of_group(start, [&](const char* folder) {
      if (made < static_cast<int>(sizeof names / sizeof names[0])) names[made++] = folder;
    });
    while (made-- > 0)
      if (!RemoveDirectoryA(names[made]) && GetFileAttributesA(names[made]) != INVALID_FILE_ATTRIBUTES)
        record_made_folder(names[made], 0, 1);
    folder_groups[index] = -1;
  }
  HeapFree(GetProcessHeap(), 0, starts);
}

void free_direct_writes() {
  HANDLE heap = GetProcessHeap();
  if (sources != nullptr) HeapFree(heap, 0, sources);
  if (destinations != nullptr) HeapFree(heap, 0, destinations);
  if (row_states != nullptr) HeapFree(heap, 0, row_states);
  if (folder_groups != nullptr) HeapFree(heap, 0, folder_groups);
  byte_buffer_release(&made_folders);
  folder_groups = nullptr;
  sources = nullptr;
  destinations = nullptr;
  row_states = nullptr;
  row_count = 0;
  slot_mask = 0;
  current.index = -1;
}
