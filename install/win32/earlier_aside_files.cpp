#include "install/win32/earlier_aside_files.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "base/aside_list.h"
#include "base/text_case.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "checks/win32/system_probes.h"

namespace {

// The new files' temporary copies ("~pd" names) an earlier run left in
// `folder`: a run ended between making a copy's name and listing it
// leaves one that no line names.
void delete_earlier_temporary_copies(const char* folder) {
  if (lstrlenA(folder) > MAX_PATH - 14) return;  // no temporary name fits there
  char pattern[MAX_PATH];
  lstrcpynA(pattern, folder, sizeof pattern);
  append_path(pattern, "~pd*.tmp");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !is_temporary_file_name(found.cFileName, "~pd"))
      continue;
    char copy[MAX_PATH];
    lstrcpynA(copy, folder, sizeof copy);
    append_path(copy, found.cFileName);
    if (DeleteFileA(copy)) log_line("  deleted %s", copy);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

void settle(const AsideLine& line, char* aside) {
  if (GetFileAttributesA(aside) != INVALID_FILE_ATTRIBUTES) {
    if (GetFileAttributesA(line.destination) == INVALID_FILE_ATTRIBUTES) {
      log_line("  put back %s: %s", line.destination, MoveFileExA(aside, line.destination, 0) ? "done" : "failed");
    } else {
      SetFileAttributesA(aside, FILE_ATTRIBUTE_NORMAL);
      log_line("  deleted %s: %s", aside, DeleteFileA(aside) ? "done" : "failed");
    }
  }
  // The new file's temporary copy of the same name, when the run ended
  // before it took its place.
  char* name = std::strrchr(aside, '\\') + 1;
  name[2] = 'd';  // "~pk" -> "~pd"
  if (DeleteFileA(aside)) log_line("  deleted %s", aside);
}

}  // namespace

int aside_list_path(const char* folder, char* path, size_t capacity) {
  if (folder == nullptr || folder[0] == '\0' || std::strlen(folder) + sizeof aside_list_name + 1 > capacity) return 0;
  lstrcpynA(path, folder, static_cast<int>(capacity));
  append_path(path, capacity, aside_list_name);
  return 1;
}

void finish_earlier_aside_files(const char* folder) {
  char path[MAX_PATH];
  if (!aside_list_path(folder, path, sizeof path)) return;
  DWORD length = 0;
  char* text = read_whole_file(path, 16u << 20, &length, nullptr);
  if (text == nullptr) return;
  log_line("files an earlier run left aside (%s):", path);
  // Once per folder and view (the lines come folder by folder): the copies
  // no line names.
  char swept_folder[MAX_PATH] = {};
  int swept_view = 0;
  for (char* line = text; *line != '\0';) {
    char* end = std::strstr(line, "\r\n");
    if (end != nullptr) *end = '\0';
    AsideLine parsed;
    if (parse_aside_line(line, &parsed)) {
      const int off = parsed.view64 && is_wow64;
      if (off) redirection_off();
      char* aside = const_cast<char*>(parsed.aside);
      settle(parsed, aside);
      *std::strrchr(aside, '\\') = '\0';
      if (!same_text_ignoring_case(aside, swept_folder) || swept_view != parsed.view64) {
        lstrcpynA(swept_folder, aside, sizeof swept_folder);
        swept_view = parsed.view64;
        delete_earlier_temporary_copies(swept_folder);
      }
      if (off) redirection_restore();
    }
    if (end == nullptr) break;
    line = end + 2;
  }
  std::free(text);
  DeleteFileA(path);
}
