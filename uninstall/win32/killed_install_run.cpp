/*
 * Copies the install folder out of the record's text entries, takes the folder of `program` as the
 * second candidate, and has the files an earlier run left aside settled in both.
 */
#include "uninstall/win32/killed_install_run.h"

#include <windows.h>

#include <cstring>

#include "base/text_case.h"
#include "base/win32/path_helpers.h"
#include "install/win32/earlier_aside_files.h"

void finish_killed_install_run(const RecordEntry* entries, uint32_t count, const char* program) {
  char install_folder[MAX_PATH] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const RecordEntry& e = entries[i];
    if (e.kind != entry_text || e.number != record_text_install_folder || e.length[0] >= sizeof install_folder)
      continue;
    std::memcpy(install_folder, e.text[0], e.length[0]);
    install_folder[e.length[0]] = '\0';
  }
  char own_folder[MAX_PATH] = {};
  split_path(own_folder, sizeof own_folder, nullptr, 0, program);
  finish_earlier_aside_files(install_folder);
  // Skipped for the same folder, so its list is not settled twice.
  if (!same_text_ignoring_case(own_folder, install_folder)) finish_earlier_aside_files(own_folder);
}
