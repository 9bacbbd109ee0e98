// The replacement policy: what happens to one extracted file and the file
// already at its destination.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "payload/win32/payload.h"
#include "checks/win32/system_probes.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "base/win32/user_answers.h"
#include "install/win32/install.h"
#include "install/win32/install_recorder.h"
#include "install/install_lists.h"
#include "install/replace_rules.h"
#include "ui/win32/show_message.h"

namespace {

// A file could not be installed and no one was asked (a silent run took
// the question's default): the run fails.
int unanswered_failure = 0;

// The failure message for `path`: a cancel answer sets the cancel request,
// and a silent run's default ends the run as failed (unless the package
// keeps the older behaviour, where the run goes on without the file).
void report_failure(int message, HWND owner, const char* path) {
  const int answer = show_message_unless_silent(message, owner, path);
  if (answer == answer_cancel) cancel_requested = 1;
  if (answer == 0 && !run_settings.keep_files_on_cancel) unanswered_failure = 1;
}

// How one file's install ended: 1 (in place, kept, or scheduled for the
// restart) or 0 (not installed), and the words for the run log.
struct FileOutcome {
  int result;
  const char* what;
};

// Redirection switched off only where the path asks for it; always paired.
struct Redirect {
  int active;
};
Redirect redirect_begin(int off) {
  if (off) redirection_off();
  return {off};
}
void redirect_end(Redirect* r) {
  if (r->active) redirection_restore();
  r->active = 0;
}

// version.dll's version-information functions (the DLL is loaded by full
// path from the system folder and kept). A pointer is null where the DLL or
// the function is missing.
using VersionSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using VersionInfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VersionQueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
struct VersionFunctions {
  bool looked_up;  // the look-up has been made
  VersionSizeFn size;
  VersionInfoFn info;
  VersionQueryFn query;
};
VersionFunctions version_functions = {};

// The backup folder has been made by this run's first backup; the later
// ones skip making it.
bool backup_folder_made = false;

// version.dll from the system folder, once; loaded while redirection is on.
// Null while a function is missing.
const VersionFunctions* looked_up_version_functions() {
  VersionFunctions& api = version_functions;
  if (!api.looked_up) {
    api.looked_up = true;
    HMODULE module = load_system_library("version.dll");
    if (module != nullptr) {
      api.size = module_function<VersionSizeFn>(module, "GetFileVersionInfoSizeA");
      api.info = module_function<VersionInfoFn>(module, "GetFileVersionInfoA");
      api.query = module_function<VersionQueryFn>(module, "VerQueryValueA");
    }
  }
  return api.size && api.info && api.query ? &api : nullptr;
}

// The fixed file version of `path`; 0 when it has none.
int fixed_version(const VersionFunctions* api, const char* path, uint32_t* ms, uint32_t* ls) {
  DWORD handle = 0;
  DWORD size = api->size(path, &handle);
  if (size == 0) return 0;
  void* data = std::malloc(size);
  if (data == nullptr) return 0;
  int found = 0;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (api->info(path, 0, size, data) && api->query(data, "\\", reinterpret_cast<void**>(&fixed), &length) &&
      fixed != nullptr && length >= sizeof(VS_FIXEDFILEINFO)) {
    *ms = fixed->dwFileVersionMS;
    *ls = fixed->dwFileVersionLS;
    found = 1;
  }
  std::free(data);
  return found;
}

int last_write_time(const char* path, FILETIME* time) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BOOL ok = GetFileTime(file, nullptr, nullptr, time);
  CloseHandle(file);
  return ok != 0;
}

struct NewerQuestion {
  const char* source;
  const char* destination;
  int redirect_off;
};

// The existing file is newer: by fixed version when both have one, else
// when the new file was written earlier.
int existing_is_newer(void* context) {
  const NewerQuestion* q = static_cast<const NewerQuestion*>(context);
  const VersionFunctions* api = looked_up_version_functions();
  Redirect r = redirect_begin(q->redirect_off);
  uint32_t ems = 0, els = 0, nms = 0, nls = 0;
  int newer = api != nullptr && fixed_version(api, q->destination, &ems, &els) &&
              fixed_version(api, q->source, &nms, &nls) && existing_version_is_newer(ems, els, nms, nls);
  if (!newer) {
    FILETIME existing_time, new_time;
    newer = last_write_time(q->destination, &existing_time) && last_write_time(q->source, &new_time) &&
            CompareFileTime(&new_time, &existing_time) == -1;
  }
  redirect_end(&r);
  return newer;
}

// Open for exclusive writing fails with a sharing violation.
int file_in_use(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return 0;
}

// The existing destination copied into the backup folder (made the first
// time). Null, or the run log's words for the failure.
const char* back_up(HWND owner, const char* destination) {
  Redirect r = redirect_begin(backup_folder_is_64bit);
  if (!backup_folder_made) {
    if (!make_recorded_folder(backup_folder_path, backup_folder_is_64bit)) {
      redirect_end(&r);
      report_failure(message_path_not_created, owner, backup_folder_path);
      return "failed: backup folder";
    }
    backup_folder_made = true;
  }
  int copied = 0;
  const char* backslash = std::strrchr(destination, '\\');
  // A backup name that does not fit a path buffer counts as a failed copy.
  if (backslash != nullptr && std::strlen(backup_folder_path) + std::strlen(backslash) + 2 <= MAX_PATH) {
    char target[MAX_PATH];
    lstrcpynA(target, backup_folder_path, sizeof target);
    append_path(target, backslash + 1);
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    copied = CopyFileA(destination, target, FALSE) != 0;
    if (copied) record_backup(destination, target);
  }
  redirect_end(&r);
  if (!copied) {
    report_failure(message_file_not_extracted, owner, destination);
    return "failed: backup";
  }
  return nullptr;
}

// The copy onto `destination`, which is left as it was when the copy
// fails: nothing of a failed copy stays behind. A destination that was
// missing is copied with fail-if-exists, which makes the file new rather
// than truncating it (path_helpers.h says why that matters); should one
// have appeared meanwhile, it is replaced as an existing one is: the new
// file is written beside it under a temporary name and put in its place,
// attributes reset, only once it is complete (in a folder too deep for
// such a name, the copy goes over it in place). A destination in use is
// reported as a sharing violation.
int copy_to(const char* source, const char* destination, int was_missing, int view64) {
  if (was_missing) {
    if (CopyFileA(source, destination, TRUE)) return 1;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      DeleteFileA(destination);
      SetLastError(error);
      return 0;
    }
  }
  char folder[MAX_PATH] = {}, beside[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, destination);
  if (lstrlenA(folder) > MAX_PATH - 14 || !GetTempFileNameA(folder[0] != '\0' ? folder : ".", "~pd", 0, beside)) {
    // A folder too deep for a name beside the file (the system needs 14
    // characters of room): the only way left is the copy over it in place.
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    return CopyFileA(source, destination, FALSE) ? 1 : 0;
  }
  // The file it replaces is kept aside, beside it under a temporary name,
  // until the run ends: a rollback puts it back as it was (content, times,
  // attributes). Where it cannot be moved aside it is replaced as before.
  // Its name is the temporary name's with "~pk" for "~pd" (GetTempFileName
  // again would probe past every name kept aside so far).
  char aside[MAX_PATH];
  lstrcpynA(aside, beside, sizeof aside);
  char* prefix = std::strrchr(aside, '\\');
  prefix = prefix != nullptr ? prefix + 1 : aside;
  const bool keep_aside = !run_settings.keep_files_on_cancel && std::strncmp(prefix, "~pd", 3) == 0;
  if (keep_aside) {
    prefix[2] = 'k';
    // Listed before anything moves: a run ended from outside leaves the
    // list to the next run.
    journal_aside_file(destination, aside, view64);
  }
  if (!CopyFileA(source, beside, FALSE)) {
    const DWORD error = GetLastError();
    DeleteFileA(beside);
    SetLastError(error);
    return 0;
  }
  if (keep_aside) {
    if (MoveFileExA(destination, aside, 0)) {
      if (MoveFileExA(beside, destination, 0)) {
        record_kept_aside(destination, aside, view64);
        return 1;
      }
      const DWORD error = GetLastError();
      MoveFileExA(aside, destination, MOVEFILE_REPLACE_EXISTING);
      DeleteFileA(beside);
      SetLastError(error);
      return 0;
    }
  }
  const DWORD attributes = GetFileAttributesA(destination);
  SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
  if (MoveFileExA(beside, destination, MOVEFILE_REPLACE_EXISTING)) return 1;
  DWORD error = GetLastError();
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(destination, attributes);
  DeleteFileA(beside);
  if (file_in_use(destination)) error = ERROR_SHARING_VIOLATION;
  SetLastError(error);
  return 0;
}

// What settle_existing_file leaves to the caller.
constexpr int copy_follows = -1;

// The existing destination under the replacement rules: kept, asked about,
// backed up first, or scheduled for the restart when it is in use. The
// outcome when that ends the file's install, else result copy_follows.
FileOutcome settle_existing_file(HWND owner, const FileToInstall& file, DWORD existing, int* yes_to_all) {
  NewerQuestion question = {file.source, file.destination, file.redirect_off};
  ExistingFileFacts facts = {run_settings.replace_mode, run_settings.overwrite_read_only, file.never_overwrite,
                             *yes_to_all, (existing & FILE_ATTRIBUTE_READONLY) != 0};
  ExistingFileDecision d = decide_existing_file(&facts, existing_is_newer, &question);
  if (d.action == existing_keep) return {1, "kept (rules)"};
  if (d.action == existing_ask) {
    const int answer = show_message_unless_silent(d.message, owner, file.destination);
    if (answer == 0) return {0, "kept (silent)"};
    switch (replacement_answer_effect(answer)) {
      case answer_keeps: return {1, "kept (answer No)"};
      case answer_cancels: cancel_requested = 1; return {0, "cancelled"};
      case answer_replaces_all: *yes_to_all = 1; break;
      case answer_replaces: break;
    }
  }

  if (backs_up_replaced_files()) {
    const char* failure = back_up(owner, file.destination);
    if (failure != nullptr) return {0, failure};
  }

  // The in-use test follows the redirection of the destination, so that
  // under WOW64 it opens the same file that the copy would replace.
  Redirect r = redirect_begin(file.redirect_off);
  const int in_use = file_in_use(file.destination);
  redirect_end(&r);
  if (!in_use) return {copy_follows, nullptr};
  list_append(&pending_replacements, file.source);
  list_append(&pending_replacements, ";");
  list_append(&pending_replacements, file.destination);
  list_append(&pending_replacements, "|");
  if (file.set_attributes) SetFileAttributesA(file.source, file.attributes);
  record_installed_file(file.destination, 1, file.redirect_off);
  return {1, "deferred to the restart (in use)"};
}

// The copy into place: the destination's folder, the copy, the row's
// attributes, and the removal of a working copy that may go. A failure is
// told to the user (a cancel answer sets the cancel request).
FileOutcome copy_into_place(HWND owner, const FileToInstall& file, int was_missing) {
  char folder[MAX_PATH] = {};
  split_path(folder, sizeof folder, nullptr, 0, file.destination);
  Redirect r = redirect_begin(file.redirect_off);
  if (folder[0] != '\0' && !make_recorded_folder(folder, file.redirect_off)) {
    redirect_end(&r);
    report_failure(message_path_not_created, owner, folder);
    return {0, "failed: folder"};
  }
  if (!copy_to(file.source, file.destination, was_missing, file.redirect_off)) {
    redirect_end(&r);
    report_failure(message_file_not_extracted, owner, file.destination);
    return {0, "failed: copy"};
  }
  if (file.set_attributes) SetFileAttributesA(file.destination, file.attributes);
  if (working_file_may_be_deleted(file.source)) {
    SetFileAttributesA(file.source, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.source);
  }
  redirect_end(&r);
  record_installed_file(file.destination, !was_missing, file.redirect_off);
  return {1, was_missing ? "copied" : "replaced"};
}

FileOutcome place_file(HWND owner, const FileToInstall& file, int* yes_to_all) {
  if (backs_up_replaced_files() && backup_folder_path[0] == '\0') {
    resolve_backup_folder(run_settings.backup_folder);
  }
  Redirect r = redirect_begin(file.redirect_off);
  const DWORD existing = GetFileAttributesA(file.destination);
  redirect_end(&r);

  if (existing == INVALID_FILE_ATTRIBUTES) return copy_into_place(owner, file, 1);
  if (existing & FILE_ATTRIBUTE_DIRECTORY) return {1, "kept (a folder)"};
  const FileOutcome settled = settle_existing_file(owner, file, existing, yes_to_all);
  if (settled.result != copy_follows) return settled;
  return copy_into_place(owner, file, 0);
}

}  // namespace

void forget_backup_folder() { backup_folder_made = false; }

int install_one_file(HWND owner, const FileToInstall& file, int* yes_to_all) {
  const FileOutcome outcome = place_file(owner, file, yes_to_all);
  log_line("  %s", outcome.what);
  if (outcome.result == 0 && !unanswered_failure && !cancel_requested && std::strncmp(outcome.what, "failed", 6) == 0)
    log_line("  not installed (the answer was to go on without it): %s", file.destination);
  return outcome.result;
}

int file_failure_ends_run() { return unanswered_failure; }
