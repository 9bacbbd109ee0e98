// The rules of the folder searches of the search dialog: the depth of a
// path in the namespace search, the items of the folder list and of the
// system search path. Portable: the walks themselves are in
// checks/win32/file_search.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// The backslashes of `path`, the leading "\\" of a network path not
// counted.
int path_depth(const char* path);

// The namespace search looks no deeper than its depth limit: a folder with
// more than depth_limit + 1 backslashes is left out (0 looks into the
// drive roots and their first-level folders).
int beyond_depth_limit(const char* path, int32_t depth_limit);

// The next item of a `separator`-separated list after `*cursor`, cut to
// `capacity`; *cursor moves past its separator. 0 when the list is done.
// Empty items are returned as such.
int next_list_item(const char** cursor, char separator, char* out, size_t capacity);

// A folder-list entry holding "<Path>" (case ignored) stands for the
// folders of the system search path.
int names_search_path(const char* entry);
