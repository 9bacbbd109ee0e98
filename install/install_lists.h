// The lists the install loop collects for later actions (COM servers,
// services, .NET assemblies) and the pending replacements: '|'-ended rows
// in one growing heap text, plus the rows of the carry-over and delete
// lists. Portable.
#pragma once

#include <cstddef>

// Appends `piece` to the heap text *list (null: a new one), growing it;
// the text stays NUL-terminated. 0 when memory runs out (*list unchanged).
int list_append(char** list, const char* piece);
int list_append(char** list, const char* piece, size_t length);

// COM registration list rows "source;flag|": for every row whose source
// equals `source` (case ignored), appends destination + ";Y" (flag starting
// with 'Y') or ";N", and a '|'.
void collect_com_servers(const char* com_list, const char* source, const char* destination, char** out);

// Service list rows "source;definition...|": for every matching row,
// appends destination + ";" + the rest of the row + "|".
void collect_services(const char* service_list, const char* source, const char* destination, char** out);

// The three parallel .NET lists: for the first row of `files` whose file
// name (after its last '\') equals the source's file name, appends
// destination "|" options row "|" flags row "|". The walk stops at that
// row, at the end of the shortest list, or at a `files` row without '\'.
void collect_dotnet_assembly(const char* files, const char* options, const char* flags, const char* source,
                             const char* destination, char** out);

// A row of the carry-over or delete list: kind character, one separator
// character, then a path (empty for a row of one character). 0 for an
// empty row.
struct ItemRow {
  char kind;
  const char* path;  // not NUL-terminated: path_length characters
  size_t path_length;
};
int parse_item_row(const char* row, size_t length, ItemRow* out);

// 1 when text[0..length) holds '*' or '?'.
int has_wildcard(const char* text, size_t length);
