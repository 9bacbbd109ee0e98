// Removing the payload's copies from the working folder when the user leaves
// before the installation could finish.
#include <windows.h>

#include "cabinet/entry_name.h"
#include "base/text_format.h"
#include "payload/win32/payload.h"
#include "payload/payload_rules.h"
#include "base/win32/drive_tests.h"
#include "base/win32/path_helpers.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"

int working_file_may_be_deleted(const char* path) {
  // The settings first: the drive test asks the system about the drive.
  const int chosen = (run_settings.delete_payload_after_use && run_settings.payload_source == payload_uncompressed) ||
                     (run_settings.use_extract_folder && run_settings.extract_folder[0] != '\0');
  return chosen && !drive_is_removable_or_cdrom(path);
}

int discard_working_files() {
  if (working_folder[0] == '\0') return 1;  // names alone would be taken from the current folder
  const char* cursor = run_strings.file_list != nullptr ? run_strings.file_list : "";
  char name[MAX_PATH];
  while (next_file_row_source(&cursor, name, sizeof(name))) {
    // Sources name files below the working folder; nothing else is deleted.
    const char* relative = name[0] == '\\' ? name + 1 : name;
    if (!is_safe_entry_name(relative)) continue;
    char path[MAX_PATH];
    format_text(path, sizeof(path), "%s", working_folder);
    append_path(path, relative);
    if (working_file_may_be_deleted(path)) DeleteFileA(path);
  }
  if (working_file_may_be_deleted(working_folder)) RemoveDirectoryA(working_folder);
  return 1;
}
