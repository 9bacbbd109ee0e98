/*
 * Turns reader error codes into messages, tracks which cabinets are still to be read, computes
 * progress percentages, and cuts names out of delimited lists. Nothing here opens a file or shows
 * a message; results go back through return values and caller-owned buffers. The list readers
 * share one pattern: the caller keeps a cursor, and calls repeat until 0. A part found by
 * next_volume_part supplies the start and end that next_volume_name can walk.
 */
#include "payload/payload_rules.h"

#include <cstring>

#include "base/text_case.h"
#include "cabinet/cabinet_reader.h"

PayloadErrorMessage payload_error_message(int32_t code) {
  switch (code) {
    case no_error:
      return {-1, 0, 0};
    case alloc_failed:
      return {message_out_of_memory, 0, 0};
    case user_abort:
      return {message_extraction_aborted, 0, 0};
    case target_file:
      return {message_internal_error, payload_cabinet_error, 1};
    default:
      // Codes past the reader's last one are not reader errors: nothing to show.
      if (code < 0 || code > user_abort) return {-1, 0, 0};
      return {message_internal_error, payload_cabinet_error, 0};
  }
}

// The slot is emptied but the count stays, so repeated calls hand out the names in order, passing
// over those clear_pending_cabinet has nulled.
const char* take_pending_cabinet(PendingCabinetList* list) {
  for (int32_t i = 0; i < list->count; ++i) {
    const char* name = list->names[i];
    if (name == nullptr) continue;
    list->names[i] = nullptr;
    return name;
  }
  return nullptr;
}

int clear_pending_cabinet(PendingCabinetList* list, const char* name) {
  int cleared = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->names[i] != nullptr && same_text_ignoring_case(list->names[i], name)) {
      list->names[i] = nullptr;
      ++cleared;
    }
  }
  return cleared;
}

int32_t cabinet_set_position(int32_t cabinet_index, int32_t cabinet_count) {
  if (cabinet_count <= 0) return 0;
  // Widened to 64 bits so the product cannot overflow before the division; index 1 of 3 gives 33.
  return static_cast<int32_t>(static_cast<int64_t>(cabinet_index) * 100 / cabinet_count);
}

int32_t cabinet_read_position(int32_t cabinet_index, int32_t cabinet_count, uint64_t bytes_read,
                              uint64_t cabinet_size) {
  if (cabinet_size == 0) return 0;
  if (bytes_read > cabinet_size) bytes_read = cabinet_size;  // a cabinet read past its size (continued reads)
  const int32_t percent = static_cast<int32_t>(bytes_read * 100 / cabinet_size);
  if (cabinet_count <= 0) return percent;
  // The cabinet's own percentage is scaled to its share of the set: index 1 of 4, half read, gives
  // 25 + 50 / 4 = 37.
  return cabinet_set_position(cabinet_index, cabinet_count) + percent / cabinet_count;
}

// On 0 the folder buffer is left untouched. With exe_folder "C:\pkg\", "<Exe>\data" becomes
// "C:\pkg\data"; a '<' anywhere but in a leading token is refused.
int apply_extract_folder(char* folder, size_t capacity, const char* extract_folder, const char* exe_folder) {
  if (extract_folder == nullptr || extract_folder[0] == '\0' || capacity == 0) return 0;
  const char* token = std::strchr(extract_folder, '<');
  const char* first = exe_folder;
  const char* rest = "";
  if (token == nullptr) {
    first = extract_folder;
  } else {
    // Only a leading "<Exe>" (any case), alone or followed by '\'.
    static const char exe_token[] = "<exe>";
    // A shorter text stops at its terminator, which matches no token character, so nothing past
    // its end is read.
    for (size_t i = 0; i < 5; ++i) {
      unsigned char c = static_cast<unsigned char>(extract_folder[i]);
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      if (c != static_cast<unsigned char>(exe_token[i])) return 0;
    }
    if (extract_folder[5] == '\\') rest = extract_folder + 6;
    else if (extract_folder[5] != '\0') return 0;
  }
  const size_t first_length = std::strlen(first);
  const size_t rest_length = std::strlen(rest);
  // exe_folder ends with '\', so the subpath follows it directly.
  if (first_length + rest_length >= capacity) return 0;
  // memmove allows exe_folder to be the folder buffer itself.
  std::memmove(folder, first, first_length);
  std::memcpy(folder + first_length, rest, rest_length);
  folder[first_length + rest_length] = '\0';
  return 1;
}

// Empty parts are skipped: "|a||b" yields a, then b. The bounds point into the caller's text,
// without a terminator.
int next_volume_part(const char** cursor, const char** begin, const char** end) {
  const char* p = *cursor;
  while (*p != '\0') {
    const char* bar = std::strchr(p, '|');
    const char* stop = bar != nullptr ? bar : p + std::strlen(p);
    *cursor = bar != nullptr ? bar + 1 : stop;
    if (stop != p) {
      *begin = p;
      *end = stop;
      return 1;
    }
    p = *cursor;
  }
  *cursor = p;
  return 0;
}

// Each name must end in ';', so text after the last one is dropped. The cursor has already moved
// on when -1 reports a name too long.
int next_volume_name(const char** cursor, const char* end, char* name, size_t capacity) {
  const char* p = *cursor;
  const char* semicolon = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
  if (semicolon == nullptr) {
    *cursor = end;
    return 0;
  }
  const size_t length = static_cast<size_t>(semicolon - p);
  *cursor = semicolon + 1;
  if (capacity == 0 || length >= capacity) return -1;
  std::memcpy(name, p, length);
  name[length] = '\0';
  return 1;
}

int next_file_row_source(const char** cursor, char* name, size_t capacity) {
  const char* p = *cursor;
  const char* bar = std::strchr(p, '|');
  if (bar == nullptr || capacity == 0) return 0;
  const char* semicolon = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(bar - p)));
  const char* stop = semicolon != nullptr ? semicolon : bar;
  const size_t length = static_cast<size_t>(stop - p);
  *cursor = bar + 1;
  // An overlong name still counts as a row, returned empty, so the caller's row count stays in
  // step.
  if (length >= capacity) {
    name[0] = '\0';
    return 1;
  }
  std::memcpy(name, p, length);
  name[length] = '\0';
  return 1;
}
