// Entry point of the uninstaller: it reads the install record beside it,
// asks (unless quiet), undoes every entry in the reverse order of the
// install and says what was left. Started in place, it copies itself into
// the temporary folder and runs the copy, so that its own file can go; a
// batch file removes the program and the copy once both have ended. Like
// the stub it starts without the C runtime's start-up files.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "actions/uninstaller_data.h"
#include "actions/win32/run_program.h"
#include "base/install_record.h"
#include "base/text_case.h"
#include "base/text_format.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "checks/win32/system_probes.h"
#include "uninstall/uninstall_rules.h"
#include "uninstall/win32/killed_install_run.h"
#include "uninstall/win32/undo_entries.h"

namespace {

UninstallOptions options;
// take_texts() compares these two defaults by their wording to learn whether the record gave a
// text; a change here needs the same change there.
char product[512] = "this product";
char title[512] = "Uninstall";

int finish(int code) {
  log_line("exit code %d", code);
  close_run_log();
  return code;
}

void tell(const char* text, UINT icon) {
  if (!options.quiet) MessageBoxA(nullptr, text, title, MB_OK | icon | MB_SETFOREGROUND);
}

// Runs a copy of this program from the temporary folder with /copy-of and
// hands back its exit code; -1 when no copy could be started.
int run_from_temporary_copy(const char* program) {
  char folder[MAX_PATH], copy[MAX_PATH];
  // GetTempFileNameA with 0 creates the empty file itself to reserve the name, so CopyFileA below
  // has to be allowed to overwrite (FALSE), and a failed copy has a file to delete.
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "pdu", 0, copy) == 0) return -1;
  if (!CopyFileA(program, copy, FALSE)) {
    DeleteFileA(copy);
    return -1;
  }
  const char* rest = GetCommandLineA();
  // The arguments after the program's own name go along.
  if (*rest == '"') {
    const char* close = std::strchr(rest + 1, '"');
    rest = close != nullptr ? close + 1 : "";
  } else {
    while (*rest != '\0' && *rest != ' ' && *rest != '\t') ++rest;
  }
  // The two paths take at most 259 characters each and the fixed words and quotes 14, so 532 and
  // the final zero fit into 3 * MAX_PATH = 780.
  const size_t capacity = std::strlen(rest) + 3 * MAX_PATH;
  char* command = static_cast<char*>(std::malloc(capacity));
  if (command == nullptr) return -1;
  format_text(command, capacity, "\"%s\" /copy-of \"%s\"%s", copy, program, rest);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  // The current folder is the temporary one: a process holds its current folder open, and one
  // inside the product's folder could not be removed while the copy runs.
  const BOOL started = CreateProcessA(copy, command, nullptr, nullptr, FALSE, 0, nullptr, folder, &start, &process);
  std::free(command);
  if (!started) {
    DeleteFileA(copy);
    return -1;
  }
  CloseHandle(process.hThread);
  // This program has to wait to hand on the copy's exit code, so its own file stays in use until
  // the copy has ended; that is why the copy leaves it to a batch file.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = uninstall_failed;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The batch file that deletes the program and this copy (either may be
// empty) once they have ended, then the folders that held only them;
// started hidden.
void remove_own_files_later(const char* program, const char* copy, const ByteBuffer* folders) {
  const char* files[2];
  size_t file_count = 0;
  if (program[0] != '\0') files[file_count++] = program;
  if (copy[0] != '\0') files[file_count++] = copy;
  if (file_count == 0) return;
  const char* folder_list[64];
  size_t folder_count = 0;
  // The list is cut up in place, so this is a copy, and folder_list points into it: it must not be
  // freed before the batch text is made.
  char* lines = static_cast<char*>(std::malloc(folders->size + 1));
  if (lines == nullptr) return;
  std::memcpy(lines, byte_buffer_text(folders), folders->size + 1);
  // Each newline becomes the end of its path, and the zero after the last newline ends the loop.
  // The order is kept, as inner folders must go before the outer ones that hold them. Folders past
  // the 64th are left out.
  for (char* p = lines; *p != '\0' && folder_count < 64;) {
    char* end = std::strchr(p, '\n');
    if (end != nullptr) *end = '\0';
    folder_list[folder_count++] = p;
    if (end == nullptr) break;
    p = end + 1;
  }
  char batch[MAX_PATH];
  HANDLE file = create_temp_batch_file("pdu", batch);
  if (file != INVALID_HANDLE_VALUE) {
    const size_t capacity = 64 * 1024;
    char* text = static_cast<char*>(std::malloc(capacity));
    DWORD written = 0;
    const int made = text != nullptr && self_removal_batch_text(files, file_count, folder_list,
                                                                folder_count, batch, text, capacity) &&
                     WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    std::free(text);
    CloseHandle(file);
    char command[2 * MAX_PATH + 32];
    char shell[MAX_PATH];
    if (GetEnvironmentVariableA("COMSPEC", shell, sizeof shell) == 0) lstrcpynA(shell, "cmd.exe", sizeof shell);
    if (made && format_text(command, sizeof command, "\"%s\" /c \"%s\"", shell, batch) < sizeof command) {
      STARTUPINFOA start = {};
      start.cb = sizeof start;
      start.dwFlags = STARTF_USESHOWWINDOW;
      start.wShowWindow = SW_HIDE;
      PROCESS_INFORMATION process = {};
      if (CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr,
                         nullptr, &start, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        log_line("own files removed after the end: %s", batch);
      }
    } else {
      DeleteFileA(batch);
    }
  }
  std::free(lines);
}

// The program stays (nothing was removed); only the temporary copy goes.
void remove_copy_later(bool is_copy, const char* own) {
  const ByteBuffer none = {};
  if (is_copy) remove_own_files_later("", own, &none);
}

void take_texts(const RecordEntry* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const RecordEntry& e = entries[i];
    if (e.kind != entry_text || e.length[0] == 0) continue;
    char* target = e.number == record_text_product_name ? product : e.number == record_text_message_title ? title : nullptr;
    if (target == nullptr) continue;
    // Both targets hold 512 bytes, so one bound serves them: a text of 600 is cut to 511 and the
    // zero goes to index 511.
    const size_t length = e.length[0] < sizeof product - 1 ? e.length[0] : sizeof product - 1;
    std::memcpy(target, e.text[0], length);
    target[length] = '\0';
  }
  // With a product name but no title of its own, the title is made from the name: "Foo" gives "Foo
  // Uninstall".
  if (std::strcmp(title, "Uninstall") == 0 && std::strcmp(product, "this product") != 0)
    format_text(title, sizeof title, "%s Uninstall", product);
}

// A small window with a progress bar for long removals, in the middle of
// the screen.
HWND show_progress(uint32_t total) {
  if (options.quiet || total < 200) return nullptr;
  using InitControlsFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init_controls = module_function<InitControlsFn>(load_common_controls(), "InitCommonControlsEx");
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  if (init_controls != nullptr) init_controls(&controls);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = "PendrelUninstallProgress";
  RegisterClassA(&window_class);
  char caption[600];
  format_text(caption, sizeof caption, "Removing %s", product);
  // The size wanted for the inside; AdjustWindowRectEx adds border and caption, so the 336 wide
  // controls keep 12 on either side (12 + 336 + 12 = 360).
  RECT frame = {0, 0, 360, 76};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, window_class.lpszClassName, caption,
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  char text[600];
  format_text(text, sizeof text, "Removing %s from your computer...", product);
  HWND label = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, 12, 12,
                               336, 18, window, nullptr, nullptr, nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  // The menu argument of a child window is its number: advance() finds the bar by this 1.
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 12, 40, 336, 20, window,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
  SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
  UpdateWindow(window);
  return window;
}

// Acts on every 32nd entry (32, 64, 96), which keeps the cost low. The uninstall runs on the
// window's own thread, so without this message loop the window would not repaint.
void advance(HWND window, uint32_t done) {
  if (window == nullptr || (done & 31) != 0) return;
  SendMessageA(GetDlgItem(window, 1), PBM_SETPOS, done, 0);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The last message: what was removed and what was left.
void tell_result(const UndoOutcome& outcome) {
  ByteBuffer text = {};
  char line[1024];
  format_text(line, sizeof line, "%s was removed from your computer.", product);
  byte_buffer_append_text(&text, line);
  if (outcome.at_restart.size > 0) {
    byte_buffer_append_text(&text, "\n\nThese items are in use and are removed when Windows restarts:\n");
    byte_buffer_append_text(&text, byte_buffer_text(&outcome.at_restart));
  }
  if (outcome.kept_folders.size > 0) {
    byte_buffer_append_text(&text, "\n\nThese folders were kept because they hold other files:\n");
    byte_buffer_append_text(&text, byte_buffer_text(&outcome.kept_folders));
  }
  if (outcome.refused > 0 || outcome.failed > 0) {
    format_text(line, sizeof line,
                "\n\n%d entries of the uninstall information were refused (they name places outside the "
                "installation) and %d could not be removed.",
                outcome.refused, outcome.failed);
    byte_buffer_append_text(&text, line);
  }
  tell(byte_buffer_text(&text), outcome.refused > 0 || outcome.failed > 0 ? MB_ICONWARNING : MB_ICONINFORMATION);
  byte_buffer_release(&text);
}

// Runs twice in the normal case: in place it starts the copy and returns its code; in the copy,
// known by copy_of, it does the work. Up to the confirmation it changes nothing of the product.
int uninstall() {
  char own[MAX_PATH];
  GetModuleFileNameA(nullptr, own, sizeof own);
  const bool is_copy = options.copy_of[0] != '\0';
  // The copy writes the log; the program started in place only waits for it.
  if (!is_copy) {
    const int code = run_from_temporary_copy(own);
    if (code >= 0) return code;
  }
  if (options.log_path[0] != '\0') open_run_log(options.log_path, 0);
  if (!is_copy) log_line("no temporary copy could be started: removing in place");
  // The record and data file lie beside the installed program, not beside the copy, so their paths
  // are built from the original's name.
  const char* program = is_copy ? options.copy_of : own;
  log_line("uninstall started: %s", program);

  char record_path[MAX_PATH], data_path[MAX_PATH];
  uninstaller_file_beside(program, ".rec", record_path, sizeof record_path);
  uninstaller_data_path(program, data_path, sizeof data_path);
  DWORD length = 0;
  int exists = 0;
  char* bytes = read_whole_file(record_path, 256u << 20, &length, &exists);
  RecordView view = {};
  const RecordStatus status =
      bytes != nullptr ? record_check(reinterpret_cast<const uint8_t*>(bytes), length, &view) : record_truncated;
  if (status != record_ok) {
    log_line("record %s: %s", record_path, exists ? record_status_text(status) : "missing");
    char text[1400];
    format_text(text, sizeof text,
                "The uninstall information in\n%s\nis %s. Nothing was removed.", record_path,
                exists ? "damaged" : "missing");
    tell(text, MB_ICONERROR);
    std::free(bytes);
    remove_copy_later(is_copy, own);
    return uninstall_failed;
  }

  // One more than needed, so a record without entries does not ask for zero bytes, for which
  // calloc may return null.
  RecordEntry* entries = static_cast<RecordEntry*>(std::calloc(view.count + 1, sizeof(RecordEntry)));
  if (entries == nullptr) return uninstall_failed;
  RecordCursor cursor = {view.entries, view.entries + view.size};
  // Stops at the first entry that does not read; the loops below go by this count, not by
  // view.count.
  uint32_t count = 0;
  while (count < view.count && record_next(&cursor, &entries[count])) ++count;
  take_texts(entries, count);

  if (!options.quiet) {
    char question[700];
    format_text(question, sizeof question, "Remove %s and all of its components?", product);
    if (MessageBoxA(nullptr, question, title, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES) {
      log_line("cancelled at the confirmation");
      std::free(entries);
      std::free(bytes);
      remove_copy_later(is_copy, own);
      return uninstall_cancelled;
    }
  }

  // Left until after the question, so that a No leaves the files as they are.
  finish_killed_install_run(entries, count, program);
  UndoOutcome outcome = {};
  set_accepted_drives(&outcome, program);
  outcome.own_program = program;
  // The shared paths are gathered before the first undo: undo_file() passes over a file listed
  // here whatever the order of the kinds, and undo_shared_count() decides on it.
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].kind != entry_shared_count) continue;
    byte_buffer_append(&outcome.shared_paths, entries[i].text[0], entries[i].length[0]);
    byte_buffer_append_byte(&outcome.shared_paths, '\n');
  }
  HWND progress = show_progress(count);
  uint32_t done = 0;
  // One pass over the record for each kind, last entry first: with files a and b and key k
  // recorded as a, k, b, the key's pass takes k and the file pass b, then a.
  for (size_t k = 0; k < uninstall_kind_count; ++k) {
    const uint8_t kind = uninstall_kind_order[k];
    if (kind == entry_folder) {
      // The uninstaller's data goes before the folders that hold it.
      DeleteFileA(data_path);
      // The entries are in memory, so the undo goes on without the file. Once it is gone, another
      // run would report the record missing and remove nothing.
      DeleteFileA(record_path);
    }
    for (uint32_t i = count; i-- > 0;) {
      if (entries[i].kind != kind) continue;
      undo_entry(entries[i], &outcome);
      advance(progress, ++done);
    }
  }
  if (progress != nullptr) DestroyWindow(progress);

  tell_result(outcome);
  // Comes after the message, which waits for the user: the batch file retries until the program is
  // gone and would otherwise spin behind the open window. Run in place, `own` is the program
  // already and is not named twice.
  remove_own_files_later(program, is_copy ? own : "", &outcome.own_folders);
  // A refusal or failure outranks a waiting restart: one refused entry with restart_needed set
  // gives 1603, not 3010.
  const int code = outcome.refused > 0 || outcome.failed > 0 ? uninstall_failed
                   : outcome.restart_needed                  ? uninstall_restart_needed
                                                             : uninstall_removed;
  std::free(entries);
  std::free(bytes);
  return code;
}

}  // namespace

// Ends through ExitProcess on both ways, since no C runtime start-up code called it and there is
// nothing to return to.
extern "C" void uninstall_start() {
  // It runs from the temporary folder: no DLL may come from there (or the
  // current folder), and comctl32 is loaded only after this.
  harden_dll_search();
  const int parsed = parse_uninstall_command_line(GetCommandLineA(), &options);
  // Set before uninstall(), since each View asks it whether to turn redirection off.
  is_wow64 = is_wow64_process();
  if (!parsed) {
    if (options.log_path[0] != '\0') open_run_log(options.log_path, 0);
    log_line("command line not understood: %s", GetCommandLineA());
    ExitProcess(static_cast<UINT>(finish(uninstall_failed)));
  }
  ExitProcess(static_cast<UINT>(finish(uninstall())));
}
