/*
 * Builds '|'-ended rows in growing heap texts and takes single list rows apart. The collectors
 * walk a list with next_list_row, compare a row's source or file name with the given one ignoring
 * case, and add the destination and the row's remaining data through list_append. The resulting
 * text comes from realloc, so its holder releases it with free.
 */
#include "install/install_lists.h"

#include <cstdlib>
#include <cstring>

#include "base/text_case.h"
#include "install/file_list.h"

int list_append(char** list, const char* piece, size_t length) {
  size_t used = *list != nullptr ? std::strlen(*list) : 0;
  // A success may move the text, so `piece` must not point into *list: it is read only after this
  // call.
  char* grown = static_cast<char*>(std::realloc(*list, used + length + 1));
  if (grown == nullptr) return 0;
  std::memcpy(grown + used, piece, length);
  grown[used + length] = '\0';
  *list = grown;
  return 1;
}

int list_append(char** list, const char* piece) { return list_append(list, piece, std::strlen(piece)); }

namespace {

// Splits a row at its first ';': the first field's length, or the row's
// length when it has none.
size_t first_field_length(const char* row, size_t length) {
  // The search is bounded by `length` because a row is not NUL-terminated: the text runs on into
  // the next rows.
  const void* semi = std::memchr(row, ';', length);
  return semi != nullptr ? static_cast<size_t>(static_cast<const char*>(semi) - row) : length;
}

// Scans back from the end: "a\b.dll" (7 characters) stops at i = 2 and gives "b.dll", length 5.
// Without a '\' the whole span is the name.
const char* file_name_of(const char* path, size_t length, size_t* name_length) {
  size_t i = length;
  while (i > 0 && path[i - 1] != '\\') --i;
  *name_length = length - i;
  return path + i;
}

}  // namespace

void collect_com_servers(const char* com_list, const char* source, const char* destination, char** out) {
  const char* cursor = com_list;
  const char* row;
  size_t length;
  while (next_list_row(&cursor, &row, &length)) {
    size_t first = first_field_length(row, length);
    if (!same_span_ignoring_case(row, first, source, std::strlen(source))) continue;
    // In "a.dll;Y" `first` is 5 and the flag is row[6]. "a.dll;" has length 6, so the second test
    // fails and it counts as N.
    const int yes = first < length && first + 1 < length && row[first + 1] == 'Y';
    list_append(out, destination);
    list_append(out, yes ? ";Y|" : ";N|");
  }
}

void collect_services(const char* service_list, const char* source, const char* destination, char** out) {
  const char* cursor = service_list;
  const char* row;
  size_t length;
  while (next_list_row(&cursor, &row, &length)) {
    size_t first = first_field_length(row, length);
    if (!same_span_ignoring_case(row, first, source, std::strlen(source))) continue;
    list_append(out, destination);
    list_append(out, ";");
    // Without a ';' `first` equals `length`, and length - first - 1 would wrap around.
    if (first < length) list_append(out, row + first + 1, length - first - 1);
    list_append(out, "|");
  }
}

void collect_dotnet_assembly(const char* files, const char* options, const char* flags, const char* source,
                             const char* destination, char** out) {
  size_t source_name_length;
  const char* source_name = file_name_of(source, std::strlen(source), &source_name_length);
  const char *file_row, *option_row, *flag_row;
  size_t file_length, option_length, flag_length;
  while (next_list_row(&files, &file_row, &file_length) && next_list_row(&options, &option_row, &option_length) &&
         next_list_row(&flags, &flag_row, &flag_length)) {
    if (std::memchr(file_row, '\\', file_length) == nullptr) return;
    size_t name_length;
    const char* name = file_name_of(file_row, file_length, &name_length);
    // All three cursors have already moved, so skipping here keeps the lists on the same row
    // number.
    if (!same_span_ignoring_case(name, name_length, source_name, source_name_length)) continue;
    list_append(out, destination);
    list_append(out, "|");
    list_append(out, option_row, option_length);
    list_append(out, "|");
    list_append(out, flag_row, flag_length);
    list_append(out, "|");
    return;
  }
}

int parse_item_row(const char* row, size_t length, ItemRow* out) {
  if (length == 0) return 0;
  out->kind = row[0];
  out->path = length >= 2 ? row + 2 : row + length;
  out->path_length = length >= 2 ? length - 2 : 0;
  return 1;
}

int has_wildcard(const char* text, size_t length) {
  return std::memchr(text, '*', length) != nullptr || std::memchr(text, '?', length) != nullptr;
}
