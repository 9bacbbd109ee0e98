// An uncompressed payload spread over removable volumes: copied volume by
// volume from the executable's drive into the working folder, before the
// install loop installs it from there.
#include <windows.h>

#include "cabinet/entry_name.h"
#include "base/text_format.h"
#include "payload/win32/payload.h"
#include "payload/payload_rules.h"
#include "payload/win32/payload_support.h"
#include "base/win32/message_pump.h"
#include "base/win32/drive_tests.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_requests.h"
#include "base/win32/run_state.h"
#include "ui/win32/progress_display.h"
#include "ui/win32/show_message.h"

namespace {

// The root of the volume drive: the executable's drive at first, then what
// the user typed into the path field of a volume prompt; the next volume's
// files are copied from there.
char volume_root[path_capacity] = {};

// A volume question, not asked in a silent install: 1 to look again, 0
// when the install stops (a Cancel is the user's cancel of the install).
int ask_again(int index, HWND owner) {
  const int answer = show_message_unless_silent(index, owner, nullptr);
  if (answer == answer_cancel) cancel_requested = 1;
  return answer != 0 && answer != answer_cancel;
}

int copy_volume_file(const char* name, int first, HWND owner) {
  char source[MAX_PATH], target[MAX_PATH], folder[MAX_PATH];
  format_text(source, sizeof(source), "%s", volume_root);
  append_path(source, name);
  format_text(target, sizeof(target), "%s", working_folder);
  append_path(target, name);
  // The first file tells whether the right volume is in the drive.
  while (first && !file_exists(source)) {
    if (!ask_again(message_wrong_volume, owner)) return 0;
  }
  split_path(folder, sizeof(folder), nullptr, 0, target);
  make_folder_path(folder);
  SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(source, target, FALSE)) {
    if (show_message_unless_silent(message_file_not_extracted, owner, target) == answer_cancel)
      cancel_requested = 1;
    return 0;
  }
  return 1;
}

}  // namespace

int copy_payload_volumes(HWND owner) {
  format_text(volume_root, sizeof(volume_root), "%c:\\", exe_folder[0]);
  if (!drive_is_removable(volume_root)) return 1;  // the files are in the working folder already
  while (!drive_is_ready(volume_root)) {
    if (!ask_again(message_disk_not_ready, owner)) return 0;
  }

  const char* cursor = run_strings.volume_file_lists != nullptr ? run_strings.volume_file_lists : "";
  int32_t copied = 0;
  for (int32_t volume = 1; volume <= run_settings.volume_count; ++volume) {
    if (volume > 1) {
      if (asks_no_questions()) {
        log_unshown_message(message_insert_volume, volume_root);
        return 0;
      }
      if (show_volume_prompt(volume_root, volume, owner) == answer_cancel) return 0;
    }
    const char *part, *part_end;
    if (!next_volume_part(&cursor, &part, &part_end)) return 0;
    char name[MAX_PATH];
    int first = 1;
    for (int got; (got = next_volume_name(&part, part_end, name, sizeof(name))) != 0; first = 0) {
      if (got < 0 || !is_safe_entry_name(name[0] == '\\' ? name + 1 : name)) return 0;
      if (!copy_volume_file(name, first, owner)) return 0;
      ++copied;
      set_progress_position(copied);
      pump_messages();
      if (cancel_requested) return 0;
    }
  }
  install_progress_count = copied;
  return 1;
}
