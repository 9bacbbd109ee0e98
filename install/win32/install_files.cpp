// The install loop: extraction first, then every row of the file list
// through the replacement policy, then the carry-over list.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "checks/win32/system_probes.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/message_pump.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "install/file_list.h"
#include "install/win32/direct_writes.h"
#include "install/win32/earlier_aside_files.h"
#include "install/win32/install.h"
#include "install/win32/install_recorder.h"
#include "install/install_lists.h"
#include "ui/win32/progress_display.h"

// The destination with every folder token expanded by the text expander,
// wherever it stands. A leading token's folder and a '\' after the token
// join with one backslash, as they always have (the text expander would
// keep the folder's own trailing '\' as well); anything else after the
// token follows its folder directly. 0 when the result does not fit a path
// buffer.
int expand_file_destination(const char* field, char* out, int* is_64bit_folder) {
  const char* rest = field;
  out[0] = '\0';
  const char* close = field[0] == '<' ? std::strchr(field, '>') : nullptr;
  if (close != nullptr) {
    const char* folder = expand_folder_token(field, is_64bit_folder);
    if (std::strlen(folder) >= MAX_PATH - 1) return 0;
    lstrcpynA(out, folder, MAX_PATH);
    rest = close + 1;
  }
  char expanded[MAX_PATH + 1];
  expand_tokens_in_text(rest, expanded, sizeof expanded, is_64bit_folder);
  const size_t length = std::strlen(out), added = std::strlen(expanded);
  const bool joined = close != nullptr && rest[0] == '\\';
  if (joined ? length + added + 2 > MAX_PATH : length + added >= MAX_PATH) return 0;
  if (joined)
    append_path(out, MAX_PATH, expanded + 1);
  else
    lstrcpynA(out + length, expanded, static_cast<int>(MAX_PATH - length));
  return 1;
}

namespace {

// The running size counter of a collected list: its text with the NUL.
void count_list(CollectedList* list) {
  list->size = list->text != nullptr ? static_cast<uint32_t>(std::strlen(list->text) + 1) : 0;
}

// COM, service and .NET rows that name this source.
void collect_lists(const char* source, const char* destination) {
  collect_com_servers(run_strings.com_server_files, source, destination, &com_server_list.text);
  count_list(&com_server_list);
  collect_services(run_strings.service_files, source, destination, &service_list.text);
  count_list(&service_list);
  collect_dotnet_assembly(run_strings.dotnet_assembly_files, run_strings.dotnet_assembly_options,
                          run_strings.dotnet_assembly_flags, source, destination, &dotnet_list);
}

// A folder row: the folder is made (a failure does not stop the loop).
int make_listed_folder(const char* destination, int is_64bit_folder) {
  if (is_64bit_folder) redirection_off();
  const int made = make_recorded_folder(destination, is_64bit_folder);
  if (is_64bit_folder) redirection_restore();
  return made;
}

// The rows before this one have been handled: their files are in place
// (or not, as their outcome says). A file that the extraction wrote for a
// row from here on is withdrawn when the loop ends early, as if it had
// never been copied.
int32_t rows_handled = 0;

// A file of this size or more may take longer to copy than the status
// line waits between two texts: its name shows at once, so that the page
// does not name the file before it while it is copied.
constexpr uint64_t long_copy_bytes = 1u << 20;

bool copy_may_take_long(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  return data.nFileSizeHigh != 0 || data.nFileSizeLow >= long_copy_bytes;
}

// A file row whose extracted copy is not its destination: installed under
// the replacement rules (or found in place, written there by the
// extraction), then its font registered and its shared count raised. 1 to
// go on, 0 on a cancel.
int install_listed_file(HWND owner, const FileRow& fields, const char* extracted, const char* destination,
                        int is_64bit_folder, int written, int* yes_to_all) {
  if (status_line_shown()) show_status_text(destination, !written && copy_may_take_long(extracted));
  pump_messages_when_due();
  if (cancel_requested) return 0;
  int installed = 1;
  if (written) {
    log_line("  copied");
    ++rows_handled;
  } else {
    const FileToInstall file = {extracted, destination, fields.set_attributes, fields.attributes,
                                fields.never_overwrite, is_64bit_folder};
    installed = install_one_file(owner, file, yes_to_all);
  }
  if (file_failure_ends_run()) return 0;
  if (installed) {
    if (fields.is_font && run_settings.register_fonts) {
      log_line("  font added: %d", AddFontResourceA(destination));
      fonts_added = 1;
      record_font(destination);
    }
    if (fields.shared) {
      record_shared_count(destination, is_64bit_folder);
      add_shared_dll_reference(destination, is_64bit_folder);
      log_line("  shared count raised");
    }
  }
  return cancel_requested ? 0 : 1;
}

// One row: 1 to go on, 0 to end the loop with 0.
int install_row(HWND owner, int32_t index, const char* row, size_t length, const char* extraction_folder,
                int* yes_to_all) {
  FileRow fields;
  if (!parse_file_row(row, length, os_index, is_wow64, &fields)) {
    log_line("file row %d: too long: stop", install_progress_count + 1);
    return 0;
  }
  if (fields.skip) {
    log_line("file %s: skipped (other Windows)", fields.source);
    return 1;
  }

  int is_64bit_folder = 0;
  char destination[MAX_PATH] = {};
  if (fields.destination[0] != '\0' && !expand_file_destination(fields.destination, destination, &is_64bit_folder)) {
    log_line("file %s -> %s: too long: stop", fields.source, fields.destination);
    return 0;
  }

  if (fields.is_folder) {
    const int made = destination[0] != '\0' && make_listed_folder(destination, is_64bit_folder);
    log_line("folder %s: %s", destination, made ? "made" : "not made");
    return 1;
  }
  if (destination[0] == '\0') {
    log_line("file %s: no destination: stop", fields.source);
    return 0;
  }
  log_line("file %s -> %s", fields.source, destination);

  char extracted[MAX_PATH];
  lstrcpynA(extracted, extraction_folder, sizeof extracted);
  append_path(extracted, fields.source);
  if (lstrcmpiA(extracted, destination) == 0) {
    log_line("  in place");
  } else if (const int written = reach_direct_write(index, destination);
             !install_listed_file(owner, fields, extracted, destination, is_64bit_folder, written, yes_to_all)) {
    return 0;
  }
  collect_lists(fields.source, destination);
  return 1;
}

int install_rows(HWND owner) {
  const char* list = run_strings.file_list;
  const int32_t total = count_list_rows(list) + count_list_rows(run_strings.carry_over_list);
  // Cabinets read from volumes move the bar in percent during extraction.
  start_progress_range(run_settings.payload_source == payload_in_cabinets ? 100 : 2 * total);

  char extraction_folder[MAX_PATH] = {};
  log_step("extraction", "start");
  if (!run_extraction_phase(owner, extraction_folder)) {
    log_step("extraction", "failed");
    return 0;
  }
  log_step("extraction", "done");
  if (run_settings.payload_source == payload_in_cabinets) start_progress_range(total);

  int yes_to_all = 0;
  const char* row;
  size_t length;
  for (int32_t index = 0; next_list_row(&list, &row, &length); ++index) {
    rows_handled = index;
    if (!install_row(owner, index, row, length, extraction_folder, &yes_to_all)) return 0;
    rows_handled = index + 1;
    ++install_progress_count;
    set_progress_position(install_progress_count);
    pump_messages_when_due();
    if (cancel_requested) return 0;
  }
  if (run_strings.carry_over_list != nullptr && run_strings.carry_over_list[0] != '\0') {
    log_step("previous installation copies", "start");
    const int copied = copy_from_previous_installation(&install_progress_count);
    log_step("previous installation copies", cancel_requested ? "cancelled" : copied ? "done" : "stopped");
  }
  return cancel_requested ? 0 : 1;
}

}  // namespace

void free_install_lists() {
  CollectedList* sized[] = {&com_server_list, &service_list, &internet_shortcut_list};
  for (CollectedList* list : sized) {
    std::free(list->text);
    *list = {};
  }
  std::free(dotnet_list);
  dotnet_list = nullptr;
  std::free(pending_replacements);
  pending_replacements = nullptr;
  free_install_record();
}

int install_files(HWND owner) {
  install_progress_count = 0;
  forget_backup_folder();
  install_entered = 1;
  log_step("install files", "start");
  // Only now is the folder settled (the folder page, /D=, a previous
  // installation's folder).
  log_line("install folder %s", install_folder);
  finish_earlier_aside_files(install_folder);
  if (run_strings.file_list == nullptr || run_strings.file_list[0] == '\0') {
    log_step("install files", "done");
    return 1;
  }
  install_running = 1;
  rows_handled = 0;
  const int result = install_rows(owner);
  if (!result) withdraw_direct_writes_from(rows_handled);
  free_direct_writes();
  show_progress_now();
  install_running = 0;
  log_step("install files", result ? "done" : cancel_requested ? "cancelled" : "failed");
  return result;
}
