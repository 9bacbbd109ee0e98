#include "uninstall/win32/install_rollback.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "actions/assembly_rows.h"
#include "base/install_record.h"
#include "base/text_case.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "checks/win32/system_probes.h"
#include "install/win32/install_recorder.h"
#include "ui/win32/progress_display.h"
#include "uninstall/win32/undo_entries.h"

namespace {

int rolled_back = 0;
int rollback_told = 0;

// One kept-aside file of kept_aside_files().
struct AsideFile {
  int view64;
  const char* destination;
  const char* aside;
};

// The next kept-aside file from *at; 0 at the end.
int next_aside(const char** at, const char* end, AsideFile* out) {
  const char* p = *at;
  if (p >= end) return 0;
  out->view64 = *p++ == '1';
  out->destination = p;
  p += std::strlen(p) + 1;
  if (p >= end) return 0;
  out->aside = p;
  p += std::strlen(p) + 1;
  *at = p;
  return 1;
}

// Each kept-aside file, with file-system redirection as it was kept.
template <typename Fn>
void for_each_aside(Fn fn) {
  const ByteBuffer& list = kept_aside_files();
  const char* at = list.data;
  AsideFile file;
  while (list.data != nullptr && next_aside(&at, list.data + list.size, &file)) {
    const int off = file.view64 && is_wow64;
    if (off) redirection_off();
    fn(file);
    if (off) redirection_restore();
  }
}

// The kept-aside file of `destination` is put back in its place: 1 when it
// was kept aside (put back, back already, or, failing that, logged), 0
// when it was not.
int put_back_aside(const char* destination, size_t length, UndoOutcome* outcome) {
  int found = 0;
  for_each_aside([&](const AsideFile& file) {
    if (found || std::strlen(file.destination) != length || std::memcmp(file.destination, destination, length) != 0)
      return;
    found = 1;
    if (GetFileAttributesA(file.aside) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) return;
    SetFileAttributesA(file.destination, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExA(file.aside, file.destination, MOVEFILE_REPLACE_EXISTING)) {
      log_line("  put back %s", file.destination);
    } else {
      log_line("  not put back: %s (error %lu; the old file is %s)", file.destination, GetLastError(), file.aside);
      ++outcome->failed;
    }
  });
  return found;
}

// The files the run wrote beside the record's (the uninstaller's own):
// the earlier ones put back, the new ones deleted.
void undo_own_files(UndoOutcome* outcome) {
  const ByteBuffer& list = own_files();
  for (const char* at = list.data; list.data != nullptr && at < list.data + list.size;) {
    const int off = *at++ == '1' && is_wow64;
    const char* path = at;
    at += std::strlen(at) + 1;
    if (off) redirection_off();
    if (!put_back_aside(path, std::strlen(path), outcome)) {
      SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
      if (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
        log_line("  deleted %s", path);
      } else {
        log_line("  not deleted: %s (error %lu)", path, GetLastError());
        ++outcome->failed;
      }
    }
    if (off) redirection_restore();
  }
}

// The entry's first text, cut to fit, for the log.
void first_text(const RecordEntry& e, char (&out)[MAX_PATH]) {
  const uint32_t length = e.length[0] < sizeof out ? e.length[0] : sizeof out - 1;
  std::memcpy(out, e.text[0], length);
  out[length] = '\0';
}

// What ran on the system and did what no undo takes back exactly: named
// in the log.
void name_what_ran(const RecordEntry& e) {
  const bool program = e.length[0] > 4 && same_text_ignoring_case(e.text[0] + e.length[0] - 4, 4, ".exe");
  char name[MAX_PATH];
  first_text(e, name);
  if (e.kind == entry_com_server && program)
    log_line("  not undone exactly: %s ran to register itself (what else it did stays)", name);
  else if (e.kind == entry_service)
    log_line("  not undone exactly: service %s may have been started and run", name);
  else if (e.kind == entry_assembly && (e.number & assembly_run_installers))
    log_line("  not undone exactly: the installer classes of %s ran (what they did beyond their uninstall stays)",
             name);
}

// A file of the list kept aside (whether or not it is back yet).
bool was_kept_aside(const char* path, size_t length) {
  bool found = false;
  for_each_aside([&](const AsideFile& file) {
    found = found || (std::strlen(file.destination) == length && std::memcmp(file.destination, path, length) == 0);
  });
  return found;
}

// What was there before the run and is left to the earlier installation:
// a service of that name (the run wrote over its settings, or left it) and
// the COM server or font of a file the run replaced (the earlier file is
// back at its path, registered as it was).
bool stays_as_it_was(const RecordEntry& e) {
  const char* what = nullptr;
  if (e.kind == entry_service && (e.flags & record_existed))
    what = "the service was there before; it stays as this run left it";
  else if ((e.kind == entry_com_server || e.kind == entry_font) && was_kept_aside(e.text[0], e.length[0]))
    what = "the file was there before; it stays registered";
  if (what == nullptr) return false;
  char name[MAX_PATH];
  first_text(e, name);
  log_line("  not undone exactly: %s: %s", name, what);
  return true;
}

// What the rollback leaves as it is: the texts the uninstaller shows and a
// program of the product that is running (the install did not start it).
bool rollback_passes_over(uint8_t kind) { return kind == entry_text || kind == entry_running_program; }

}  // namespace

int roll_back_install() {
  if (rolled_back) return -1;
  rolled_back = 1;
  close_aside_journal();
  uint32_t count = 0;
  const ByteBuffer& entries = run_record_entries(&count);
  log_step("rollback", "start");
  RecordEntry* list = count > 0 ? static_cast<RecordEntry*>(std::malloc(count * sizeof(RecordEntry))) : nullptr;
  uint32_t n = 0;
  RecordCursor cursor = {reinterpret_cast<const uint8_t*>(entries.data),
                         reinterpret_cast<const uint8_t*>(entries.data) + entries.size};
  while (list != nullptr && n < count && record_next(&cursor, &list[n])) ++n;

  if (status_line_shown()) {
    show_status_text("Setup is undoing its changes...", true);
    start_progress_range(static_cast<int32_t>(n));
    set_progress_position(static_cast<int32_t>(n));
  }
  UndoOutcome outcome = {};
  // The entries are this run's own, made in memory: every drive is the
  // install's.
  for (int i = 0; i < 26; ++i) outcome.drives[i] = static_cast<char>('A' + i);
  // The uninstaller's files before the folders that hold them.
  undo_own_files(&outcome);
  int undone = 0;
  for (uint32_t i = n; i-- > 0;) {
    const RecordEntry& e = list[i];
    set_progress_position(static_cast<int32_t>(i));
    if (rollback_passes_over(e.kind)) continue;
    ++undone;
    if (e.kind == entry_file && (e.flags & record_existed) && put_back_aside(e.text[0], e.length[0], &outcome)) continue;
    // A shortcut, or the INI file whole (its content and time), written
    // over in place.
    if (e.kind == entry_shortcut && put_back_aside(e.text[0], e.length[0], &outcome)) continue;
    if (e.kind == entry_ini_entry && put_back_aside(e.text[0], e.length[0], &outcome)) continue;
    name_what_ran(e);
    if (stays_as_it_was(e)) continue;
    undo_entry(e, &outcome);
  }
  std::free(list);
  if (count > 0 && list == nullptr) log_line("  out of memory: nothing undone");

  // The replacements waiting for the restart are withdrawn: the files they
  // would have replaced were never touched.
  if (pending_replacements != nullptr && pending_replacements[0] != '\0') {
    log_line("  replacements at the restart withdrawn");
    pending_replacements[0] = '\0';
  }
  byte_buffer_release(&outcome.at_restart);
  byte_buffer_release(&outcome.kept_folders);
  byte_buffer_release(&outcome.shared_paths);
  log_line("rollback: %d entries undone, %d not undone", undone - outcome.failed, outcome.failed);
  log_step("rollback", outcome.failed == 0 ? "done: the system is as it was" : "done with failures");
  show_progress_now();
  return undone == 0 ? -1 : outcome.failed;
}

void show_rollback_message(HWND owner, int not_undone) {
  if (rollback_told) return;
  rollback_told = 1;
  // A notice, neither a question nor an error: under the product's name
  // (the package words its other titles after it).
  const char* title = run_strings.product_name;
  MessageBoxA(owner != nullptr && IsWindow(owner) ? owner : nullptr,
              not_undone <= 0 ? "Setup has undone its changes: your computer is as it was before setup started."
                              : "Setup could not undo all of its changes; the setup log names what stayed.",
              title != nullptr && title[0] != '\0' ? title : "Setup", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void drop_kept_aside_files() {
  close_aside_journal();
  for_each_aside([](const AsideFile& file) {
    SetFileAttributesA(file.aside, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(file.aside)) MoveFileExA(file.aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  });
}
