// The finish step, the restart question, the restart and the self-delete.
#include "finish/win32/finish_step.h"

#include <cstring>

#include "actions/win32/post_install.h"
#include "actions/win32/registry_values.h"
#include "actions/win32/run_program.h"
#include "base/message_table.h"
#include "base/text_format.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_outcome.h"
#include "base/win32/run_state.h"
#include "base/win32/user_answers.h"
#include "base/windows_versions.h"
#include "finish/restart_texts.h"
#include "finish/win32/program_launch.h"
#include "payload/win32/payload.h"
#include "ui/win32/show_message.h"

namespace {

constexpr uint32_t internal_error_component_programs = 201;
constexpr uint32_t internal_error_continuation = 202;

bool finish_program_skipped = false;

// The short form of a path, or the path itself when the system gives none.
void short_or_long(const char* path, char (&out)[path_capacity]) {
  const DWORD length = GetShortPathNameA(path, out, sizeof out);
  if (length == 0 || length >= sizeof out) lstrcpynA(out, path, sizeof out);
}

// The running executable copied beside the pending-operations file
// `pending`, under a name of its own (continuation_copy_name), for the
// continuation run. 1 with the copy's path in `copy`.
int copy_executable(HINSTANCE module, const char* pending, char (&copy)[path_capacity]) {
  char exe[path_capacity];
  const DWORD length = GetModuleFileNameA(module, exe, sizeof exe);
  if (length == 0 || length >= sizeof exe) return 0;
  char exe_name[path_capacity];
  split_path(nullptr, 0, exe_name, sizeof exe_name, exe);
  char pending_name[path_capacity];
  split_path(copy, sizeof copy, pending_name, sizeof pending_name, pending);
  char name[path_capacity];
  if (continuation_copy_name(exe_name, pending_name, name, sizeof name) >= sizeof name) return 0;
  if (copy[0] == '\0' || std::strlen(copy) + std::strlen(name) + 2 >= sizeof copy) return 0;
  append_path(copy, name);
  SetFileAttributesA(copy, FILE_ATTRIBUTE_NORMAL);
  return CopyFileA(exe, copy, FALSE) != 0;
}

// The continuation run at the next logon: the file, the executable copy
// and the RunOnce value, each named after the file so that every waiting
// run keeps its own. 1 when all three were written; 0 leaves none of them
// behind, so that nothing at the next logon claims to finish the job.
int arrange_continuation(HINSTANCE module) {
  char pending[path_capacity];
  if (!write_pending_operations(pending)) return 0;
  char copy[path_capacity];
  const bool copied = copy_executable(module, pending, copy) != 0;
  if (copied) {
    char short_copy[path_capacity];
    char short_pending[path_capacity];
    short_or_long(copy, short_copy);
    short_or_long(pending, short_pending);
    char command[2 * path_capacity + 8];
    char value[path_capacity];
    char pending_name[path_capacity];
    split_path(nullptr, 0, pending_name, sizeof pending_name, pending);
    run_once_value_name(pending_name, value, sizeof value);
    // A per-user package has no rights in HKEY_LOCAL_MACHINE: the user's own RunOnce key starts it.
    HKEY root = run_settings.per_user_install != 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (format_text(command, sizeof command, "%s -s %s", short_copy, short_pending) < sizeof command &&
        set_string_value(root, run_once_key, value, command, run_settings.is_64bit_package)) {
      log_line("continuation arranged: RunOnce \"%s\" = %s", value, command);
      return 1;
    }
  }
  DeleteFileA(pending);
  if (copied) DeleteFileA(copy);
  return 0;
}

void run_finish_program() {
  const char* command = run_strings.finish_program_command;
  if (!starts_finish_program() || command == nullptr || command[0] == '\0') return;
  char expanded[program_command_capacity];
  int redirection = 0;
  expand_tokens_in_text(command, expanded, sizeof expanded, &redirection);
  launch_document_or_program(expanded, run_settings.finish_program_show_command & 0xFFFF, redirection);
}

// The finish document, the chosen components, the programs and the finish
// program, in the package's order.
void make_finish_launches() {
  if (fonts_added) SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  if (opens_finish_document() && run_settings.finish_document[0] != '\0')
    open_document(run_settings.finish_document);
  if (chosen_components.count > 0 && !run_component_programs())
    show_message(message_internal_error, GetDesktopWindow(), internal_error_component_programs);
  if (run_settings.programs_before_finish_program) {
    run_embedded_programs(0);
    run_finish_program();
  } else {
    run_finish_program();
    run_embedded_programs(0);
  }
  // Only an empty folder goes: the removal fails while files remain.
  if (working_folder[0] != '\0' && working_file_may_be_deleted(working_folder)) RemoveDirectoryA(working_folder);
}

}  // namespace

void skip_finish_program() { finish_program_skipped = true; }

bool starts_finish_program() { return finish_program_wanted() && !finish_program_skipped; }

int finish_installation(HINSTANCE module) {
  if (!post_install_done) run_post_install_actions();
  const RunOutcome& outcome = run_outcome();
  if (!outcome.restart_pending) {
    make_finish_launches();
    return 1;
  }
  if (!arrange_continuation(module)) {
    // Nothing would finish the job after a restart: none is started, and
    // the run ends as failed.
    log_line("continuation: could not be arranged (pending-operations file, program copy or RunOnce value)");
    show_message(message_internal_error, GetDesktopWindow(), internal_error_continuation);
    return 1;
  }
  if (!outcome.restart_now) return 1;
  restart_windows();
  return 0;
}

int ask_restart_request(HWND owner) {
  for (;;) {
    bool now = false;
    if (show_restart_request(owner, &now) == answer_ok) {
      note_restart_accepted(now);
      return 1;
    }
    if (show_message(message_confirm_exit, owner) == answer_yes) {
      discard_working_files();
      note_restart_question_left();
      return 0;
    }
  }
}

void ask_restart_offer(HWND owner) {
  bool now = false;
  const bool accepted = show_restart_request(owner, &now) == answer_ok;
  user_answers.restart_offer = !accepted ? restart_offer_declined : now ? restart_offer_now : restart_offer_later;
}

void restart_windows() {
  // Every restart is told, the automatic one of a silent run too, before
  // the system may end the program.
  log_step("restart", "started");
  if (os_index < windows_2000) {
    ExitWindowsEx(EWX_REBOOT, 0);
    return;
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const int found = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid) != 0;
  SetLastError(ERROR_SUCCESS);
  if (found) AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  const DWORD error = found ? GetLastError() : ERROR_NO_SUCH_PRIVILEGE;
  CloseHandle(token);
  if (error == ERROR_SUCCESS) ExitWindowsEx(EWX_REBOOT, 0);
}

void delete_self() {
  char exe[path_capacity];
  const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
  if (length == 0 || length >= sizeof exe) return;
  // A new batch file of this user's temporary folder, not a fixed name in
  // a folder everyone can write to.
  char batch[MAX_PATH];
  HANDLE file = create_temp_batch_file("pdr", batch);
  if (file == INVALID_HANDLE_VALUE) return;
  char text[3 * path_capacity + MAX_PATH + 64];
  DWORD written = 0;
  const int ok = self_delete_batch_text(exe, batch, text, sizeof text) &&
                 WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(file);
  if (!ok) {
    DeleteFileA(batch);
    return;
  }
  char folder[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, batch);
  char command[MAX_PATH + 2];
  format_text(command, sizeof command, "\"%s\"", batch);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, nullptr,
                      folder, &startup, &process)) {
    DeleteFileA(batch);
    return;
  }
  // The batch waits for CPU time while this process hurries to its end.
  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  CloseHandle(process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
}
