// Items of a previous installation: the carry-over list copies files and
// folders from its folder into the new install folder; the delete list
// removes files and folders from it.
#include <windows.h>

#include <cstring>

#include "base/win32/message_pump.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/text_case.h"
#include "install/file_list.h"
#include "install/win32/install.h"
#include "install/install_lists.h"
#include "ui/win32/progress_display.h"

namespace {

void copy_item_path(char* out, size_t capacity, const ItemRow& item) {
  size_t n = item.path_length < capacity - 1 ? item.path_length : capacity - 1;
  std::memcpy(out, item.path, n);
  out[n] = '\0';
}

// folder + part joined with one '\'; 0 when that does not fit a path buffer.
int join_path(char* out, const char* folder, const char* part) {
  const size_t folder_length = std::strlen(folder);
  const char* rest = part[0] == '\\' ? part + 1 : part;
  const int separator = folder_length > 0 && !path_ends_with_backslash(folder, ansi_lead_byte) &&
                        folder[folder_length - 1] != '/';
  if (folder_length + separator + std::strlen(rest) + 2 > MAX_PATH) return 0;
  lstrcpynA(out, folder, MAX_PATH);
  append_path(out, MAX_PATH, part);
  return 1;
}

int copy_over(const char* from, const char* to) {
  SetFileAttributesA(to, FILE_ATTRIBUTE_NORMAL);
  return CopyFileA(from, to, FALSE) != 0;
}

int is_dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// What the visit of one entry of a search did.
enum FoundEntryStep : int {
  entry_skipped = 0,  // not an entry the walk handles: on to the next
  entry_handled = 1,  // handled: the messages are pumped, a cancel ends the walk
  entry_failed = 2,   // the walk ends with 0
};

// Hands every entry that `search` finds to `visit` (a call taking the
// WIN32_FIND_DATAA and giving a FoundEntryStep). 1 when the walk went to
// the end or found nothing; 0 after a failed entry or a cancel.
template <typename Visit>
int walk_found_entries(const char* search, Visit visit) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(search, &found);
  if (find == INVALID_HANDLE_VALUE) return 1;
  int result = 1;
  do {
    const FoundEntryStep step = visit(found);
    if (step == entry_skipped) continue;
    if (step == entry_failed) {
      result = 0;
      break;
    }
    pump_messages();
    if (cancel_requested) {
      result = 0;
      break;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return result;
}

// Copies the files that `search` (a path with a pattern) finds in
// `source_folder` into `target_folder`, pumping messages after each. The
// target folder is made when the search finds anything (`make_at_once`) or
// before the first file. 0 on a cancel.
int copy_matching_files(const char* search, const char* source_folder, const char* target_folder,
                        int make_at_once) {
  int first = 1;
  return walk_found_entries(search, [&](const WIN32_FIND_DATAA& found) {
    if (first && make_at_once) make_folder_path(target_folder);
    first = 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return entry_skipped;
    if (!make_at_once) make_folder_path(target_folder);
    char from[MAX_PATH], to[MAX_PATH];
    if (join_path(from, source_folder, found.cFileName) && join_path(to, target_folder, found.cFileName)) {
      copy_over(from, to);
    }
    return entry_handled;
  });
}

// Copies the files matching `pattern` of `source_folder` into
// `target_folder` (created), then the same below every subfolder unless
// `top_only`. 0 on a cancel.
int copy_tree(const char* source_folder, const char* pattern, const char* target_folder, int top_only) {
  char search[MAX_PATH];
  if (!join_path(search, source_folder, pattern)) return 1;
  if (!copy_matching_files(search, source_folder, target_folder, 1)) return 0;
  if (top_only) return 1;

  if (!join_path(search, source_folder, "*.*")) return 1;
  return walk_found_entries(search, [&](const WIN32_FIND_DATAA& found) {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || is_dot_entry(found.cFileName)) return entry_skipped;
    // Links are not followed: a loop of them would never end.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return entry_skipped;
    char from[MAX_PATH], to[MAX_PATH];
    if (!join_path(from, source_folder, found.cFileName) || !join_path(to, target_folder, found.cFileName))
      return entry_skipped;
    return copy_tree(from, pattern, to, 0) ? entry_handled : entry_failed;
  });
}

// Kind "0" with a wildcard: the matching files into the pattern's
// subfolder of the install folder.
int copy_pattern(const char* path) {
  char pattern[MAX_PATH];
  if (!join_path(pattern, previous_install_folder, path)) return 1;
  char sub[MAX_PATH] = {};
  split_path(sub, sizeof sub, nullptr, 0, path);
  char target_folder[MAX_PATH];
  if (!join_path(target_folder, install_folder, sub)) return 1;
  char source_folder[MAX_PATH] = {};
  split_path(source_folder, sizeof source_folder, nullptr, 0, pattern);

  return copy_matching_files(pattern, source_folder, target_folder, 0);
}

// Kind "1": a folder, optionally ending in a pattern, copied with its tree.
int copy_folder(const char* path, size_t path_length) {
  char source[MAX_PATH];
  if (!join_path(source, previous_install_folder, path)) return 1;
  if (!has_wildcard(path, path_length)) append_path(source, "*.*");
  char source_folder[MAX_PATH] = {}, pattern[MAX_PATH] = {};
  split_path(source_folder, sizeof source_folder, pattern, sizeof pattern, source);
  char relative[MAX_PATH] = {};
  split_path(relative, sizeof relative, nullptr, 0, source + std::strlen(previous_install_folder));
  char target_folder[MAX_PATH];
  if (!join_path(target_folder, install_folder, relative)) return 1;

  // An install folder inside the copied folder (or the folder itself):
  // its own files only, or the copy would run into its own output.
  char install_with_backslash[MAX_PATH];
  lstrcpynA(install_with_backslash, install_folder, sizeof install_with_backslash);
  append_path(install_with_backslash, "");
  const int top_only = starts_with_ignoring_case(install_with_backslash, source_folder);
  return copy_tree(source_folder, pattern, target_folder, top_only);
}

}  // namespace

int copy_from_previous_installation(int32_t* progress) {
  const char* list = run_strings.carry_over_list;
  if (list == nullptr || list[0] == '\0' || previous_install_folder[0] == '\0' ||
      same_text_ignoring_case(previous_install_folder, install_folder)) {
    return 1;
  }
  const char* row;
  size_t length;
  while (next_list_row(&list, &row, &length)) {
    pump_messages();
    if (cancel_requested) return 0;
    ItemRow item;
    if (!parse_item_row(row, length, &item)) return 0;
    char path[MAX_PATH];
    copy_item_path(path, sizeof path, item);
    if (item.kind == '0' && !has_wildcard(item.path, item.path_length)) {
      char from[MAX_PATH], to[MAX_PATH];
      if (join_path(from, previous_install_folder, path) && join_path(to, install_folder, path)) copy_over(from, to);
    } else if (item.kind == '0') {
      if (!copy_pattern(path)) return 0;
    } else if (item.kind == '1') {
      if (!copy_folder(path, item.path_length)) return 0;
    } else {
      return 0;
    }
    ++*progress;
    set_progress_position(*progress);
  }
  return 1;
}

int delete_matching_files(const char* pattern) {
  char folder[MAX_PATH] = {};
  split_path(folder, sizeof folder, nullptr, 0, pattern);
  return walk_found_entries(pattern, [&](const WIN32_FIND_DATAA& found) {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return entry_skipped;
    char path[MAX_PATH];
    if (join_path(path, folder, found.cFileName)) DeleteFileA(path);
    return entry_handled;
  });
}

int delete_previous_install_items() {
  const char* list = run_strings.previous_install_delete_list;
  if (list == nullptr || list[0] == '\0' || previous_install_folder[0] == '\0') return 1;
  const char* row;
  size_t length;
  while (next_list_row(&list, &row, &length)) {
    ItemRow item;
    if (!parse_item_row(row, length, &item)) return 0;
    char relative[MAX_PATH], path[MAX_PATH];
    copy_item_path(relative, sizeof relative, item);
    if (!join_path(path, previous_install_folder, relative)) continue;
    int removed = 1;  // a pattern: whatever matched
    if (item.kind == '0') {
      if (has_wildcard(item.path, item.path_length)) delete_matching_files(path);
      else removed = DeleteFileA(path) != 0;
    } else if (item.kind == '1') {
      removed = RemoveDirectoryA(path) != 0;
    } else {
      return 0;
    }
    log_line("previous installation: delete %s: %s", path, removed ? "done" : "nothing removed");
  }
  return 1;
}
