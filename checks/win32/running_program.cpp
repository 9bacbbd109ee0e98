#include "checks/win32/running_program.h"

#include <tlhelp32.h>

#include "base/setting_values.h"
#include "base/windows_versions.h"
#include "base/text_case.h"
#include "base/win32/message_pump.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"

namespace {

// PROCESS_ALL_ACCESS as every system since Windows 95 grants it (the newer
// headers' larger mask is refused before Vista).
constexpr DWORD process_all_access = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF;
constexpr DWORD process_query_limited_information = 0x1000;

constexpr uint32_t id_list_capacity = 1024;
constexpr uint32_t module_list_capacity = 1024;
constexpr DWORD exit_wait_slice_ms = 500;
constexpr int exit_wait_slices = 11;
constexpr DWORD polite_close_ms = 30000;
constexpr DWORD hung_window_ms = 100;

// The program found by the last search: its process id (0: none) and its
// top-level windows (heap array, `count` used of `capacity`).
struct WindowList {
  HWND* windows;
  uint32_t count;
  uint32_t capacity;
};
DWORD program_running = 0;
WindowList program_windows = {};
// The process-status library ("psapi.dll"), loaded by the first search and
// kept.
HMODULE process_status_library = nullptr;

// The file-name part of a path: what follows its last '\' or ':'.
const char* file_name_part(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // In a double-byte code page the second byte of a character can have the value of '\', so both
    // bytes are skipped together. Without this the name could start in the middle of a character.
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      ++p;
      continue;
    }
    // "C:\App\run.exe" moves name to "App\run.exe" and then "run.exe"; "C:run.exe" also gives
    // "run.exe". A path ending in '\' gives an empty name.
    if (*p == '\\' || *p == ':') name = p + 1;
  }
  return name;
}

// Only `path` is cut down to its last part, so `file_name` has to come without a folder or it can
// never match.
int names_program(const char* path, const char* file_name) {
  return same_text_ignoring_case(file_name_part(path), file_name);
}

// Waits up to `ms` for `handle` while serving setup's windows; the wait's
// result (WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED).
DWORD wait_serving_windows(HANDLE handle, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD passed = GetTickCount() - start;
    // Pumping uses up part of the time, so the remainder is worked out afresh each round: with ms
    // 500 and 120 passed, 380 are left. The unsigned subtraction stays right when the tick count
    // wraps, and with 0 left the handle is still tested once.
    const DWORD left = passed >= ms ? 0 : ms - passed;
    const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
    // With one handle, WAIT_OBJECT_0 + 1 means that messages have arrived; any other result
    // concerns the handle or the time and ends the wait.
    if (result != WAIT_OBJECT_0 + 1) return result;
    pump_messages();
  }
}

// Windows 95 and 98 (and NT before 2000 has neither): the tool-help list.
DWORD find_in_snapshot(const char* file_name, char* path) {
  using SnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using WalkFn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);
  // Looked up at run time, because NT 4.0's kernel32 lacks these functions and a direct import
  // would keep setup from starting there.
  const auto snapshot_of = kernel32_function<SnapshotFn>("CreateToolhelp32Snapshot");
  const auto first = kernel32_function<WalkFn>("Process32First");
  const auto next = kernel32_function<WalkFn>("Process32Next");
  if (snapshot_of == nullptr || first == nullptr || next == nullptr) return 0;
  HANDLE snapshot = snapshot_of(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  DWORD found = 0;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the record's size is filled in beforehand.
  entry.dwSize = sizeof entry;  // 296 bytes
  for (BOOL more = first(snapshot, &entry); more && found == 0; more = next(snapshot, &entry)) {
    // Id 0 is passed over because 0 is this function's answer for "not found".
    if (entry.th32ProcessID == 0 || !names_program(entry.szExeFile, file_name)) continue;
    found = entry.th32ProcessID;
    lstrcpynA(path, entry.szExeFile, MAX_PATH);
  }
  CloseHandle(snapshot);
  return found;
}

// Entries the system lacks are null. find_in_process_list makes sure that either image_name or
// both module functions are present before process_image_path uses the table.
struct ProcessStatusFunctions {
  BOOL(WINAPI* enum_processes)(DWORD*, DWORD, DWORD*);
  BOOL(WINAPI* enum_modules)(HANDLE, HMODULE*, DWORD, DWORD*);
  DWORD(WINAPI* module_file_name)(HANDLE, HMODULE, LPWSTR, DWORD);
  // From Vista on: the image's name of any process, a 64-bit one
  // included, which the module list of a 32-bit caller cannot read.
  BOOL(WINAPI* image_name)(HANDLE, DWORD, LPWSTR, DWORD*);
};

// The executable of one process in the ANSI code page, or 0.
int process_image_path(const ProcessStatusFunctions* f, DWORD id, char* path) {
  WCHAR wide[MAX_PATH] = L"";
  int known = 0;
  if (f->image_name != nullptr) {
    // This access right is unknown before Vista, so it is requested only where image_name was
    // found. It is granted for more processes than the full query right, elevated ones among them.
    HANDLE process = OpenProcess(process_query_limited_information, FALSE, id);
    if (process == nullptr) return 0;
    // Counted in characters, not bytes: the buffer's size going in, the path's length coming out.
    DWORD size = MAX_PATH;
    known = f->image_name(process, 0, wide, &size);
    CloseHandle(process);
  } else {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process == nullptr) return 0;
    HMODULE modules[module_list_capacity];
    DWORD bytes = 0;
    // The first module of a process is its executable, so a list cut off at 1024 modules does no
    // harm; the byte count only has to show that the first slot was filled.
    if (f->enum_modules(process, modules, sizeof modules, &bytes) && bytes >= sizeof modules[0])
      known = f->module_file_name(process, modules[0], wide, MAX_PATH) != 0;
    CloseHandle(process);
  }
  if (!known) return 0;
  // A path cut to the buffer's size can come back without a terminator, and the conversion below
  // reads up to one.
  wide[MAX_PATH - 1] = L'\0';
  // The length -1 converts the terminator too. A path that needs more than 260 bytes in the ANSI
  // code page makes the call return 0, and the process is then passed over.
  return WideCharToMultiByte(CP_ACP, 0, wide, -1, path, MAX_PATH, nullptr, nullptr) != 0;
}

DWORD find_in_process_list(const char* file_name, char* path) {
  // The handle stays in the run state, so later searches use the library already loaded.
  if (process_status_library == nullptr) process_status_library = load_system_library("psapi.dll");
  HMODULE psapi = process_status_library;
  ProcessStatusFunctions f = {};
  f.enum_processes = module_function<decltype(f.enum_processes)>(psapi, "EnumProcesses");
  f.enum_modules = module_function<decltype(f.enum_modules)>(psapi, "EnumProcessModules");
  f.module_file_name = module_function<decltype(f.module_file_name)>(psapi, "GetModuleFileNameExW");
  f.image_name = kernel32_function<decltype(f.image_name)>("QueryFullProcessImageNameW");
  if (f.enum_processes == nullptr) return 0;
  if (f.image_name == nullptr && (f.enum_modules == nullptr || f.module_file_name == nullptr)) return 0;

  DWORD ids[id_list_capacity];
  DWORD bytes = 0;
  if (!f.enum_processes(ids, sizeof ids, &bytes)) return 0;
  // The size comes back in bytes: 480 bytes are 120 ids. At most 1024 ids fit, and only those are
  // looked at.
  const DWORD count = bytes / sizeof ids[0];
  for (DWORD i = 0; i < count; ++i) {
    char image[MAX_PATH];
    // The order matters: `image` is filled only once process_image_path succeeds, so the name is
    // compared last. A process that cannot be opened is skipped and the search goes on.
    if (ids[i] == 0 || !process_image_path(&f, ids[i], image) || !names_program(image, file_name)) continue;
    lstrcpynA(path, image, MAX_PATH);
    return ids[i];
  }
  return 0;
}

void add_program_window(HWND window) {
  WindowList& list = program_windows;
  if (list.count == list.capacity) {
    // The capacity runs 8, 16, 32 and so on, so adding a window seldom needs an allocation.
    const uint32_t capacity = list.capacity == 0 ? 8 : list.capacity * 2;
    const SIZE_T bytes = capacity * sizeof(HWND);
    void* grown = list.windows == nullptr ? HeapAlloc(GetProcessHeap(), 0, bytes)
                                          : HeapReAlloc(GetProcessHeap(), 0, list.windows, bytes);
    // The old block and capacity are still valid after a failed allocation; just this window is
    // left out of the list.
    if (grown == nullptr) return;
    list.windows = static_cast<HWND*>(grown);
    list.capacity = capacity;
  }
  list.windows[list.count++] = window;
}

// Compares with program_running, which must therefore be set before the enumeration starts.
// Returning TRUE keeps the enumeration going, since a program can own several top-level windows.
BOOL CALLBACK collect_program_window(HWND window, LPARAM) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == program_running) add_program_window(window);
  return TRUE;
}

// A later window of the list that still exists.
int program_has_window_after(uint32_t index) {
  for (uint32_t i = index + 1; i < program_windows.count; ++i)
    if (IsWindow(program_windows.windows[i])) return 1;
  return 0;
}

// Brings the window to the top (unless it is hung) and posts it WM_CLOSE;
// then waits until it is gone, and after the program's last window until
// the program has ended, at most polite_close_ms in all.
void close_window_politely(uint32_t index, HANDLE process) {
  HWND window = program_windows.windows[index];
  DWORD_PTR length = 0;
  // Cleared first, so that an error left by an earlier call is not taken for a failure of this
  // one. The text length itself is not used: an answer within 100 ms shows that the window is
  // alive.
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, hung_window_ms, &length) &&
      GetLastError() == ERROR_SUCCESS)
    SetForegroundWindow(window);
  // Posted rather than sent, so a hung window cannot hold up setup here.
  PostMessageA(window, WM_CLOSE, 0, 0);

  const DWORD start = GetTickCount();
  while (GetTickCount() - start < polite_close_ms) {
    const int window_gone = !IsWindow(window);
    // After the last window the loop goes on until the process itself ends, because a program may
    // still be saving or cleaning up. Without a process handle the window's end is all that can be
    // seen.
    if (window_gone && (process == nullptr || program_has_window_after(index))) return;
    const DWORD slice = 50;
    if (process != nullptr) {
      if (wait_serving_windows(process, slice) != WAIT_TIMEOUT) return;  // the program has ended
    } else {
      pump_messages();
      Sleep(slice);
    }
  }
}

// A 64-bit process seen from this 32-bit one under WOW64.
int is_64bit_process(HANDLE process) {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto is_wow64_of = kernel32_function<IsWow64Fn>("IsWow64Process");
  BOOL wow64 = FALSE;
  return is_wow64 && is_wow64_of != nullptr && is_wow64_of(process, &wow64) && !wow64;
}

// A null handle or a failed wait counts as ended, which leaves the decision to the windows checked
// by the caller.
int process_has_ended(HANDLE process) {
  return process == nullptr || WaitForSingleObject(process, 0) != WAIT_TIMEOUT;
}

}  // namespace

DWORD find_running_program(const char* file_name, char* path) {
  const DWORD id = os_index < windows_2000 ? find_in_snapshot(file_name, path) : find_in_process_list(file_name, path);
  program_running = id;
  // Only the count is reset; the allocated block is kept for the next search. This also empties
  // the list when no program was found.
  program_windows.count = 0;
  if (id != 0) EnumWindows(collect_program_window, 0);
  return id;
}

DWORD running_program_id() { return program_running; }

uint32_t running_program_window_count() { return program_windows.count; }

int close_running_program_now() {
  if (program_windows.count > 0 && run_settings.close_running_program == close_program_politely) {
    // The program's end is what counts: a process that cannot be watched
    // is judged by its windows alone.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, program_running);
    int all_gone = 1;
    for (uint32_t i = 0; i < program_windows.count && all_gone; ++i) {
      // Closing one window often takes others with it, so entries already gone are skipped.
      if (!IsWindow(program_windows.windows[i])) continue;
      close_window_politely(i, process);
      // One window that outlasts its 30 seconds, for example behind a question about unsaved work,
      // ends the polite attempt, and the rest are not tried.
      all_gone = !IsWindow(program_windows.windows[i]);
    }
    const int ended = all_gone && process_has_ended(process);
    if (process != nullptr) CloseHandle(process);
    if (ended) return 1;
  }
  return terminate_process(program_running);
}

int terminate_process(DWORD process_id) {
  if (os_index < windows_2000) {
    HANDLE process = OpenProcess(process_all_access, FALSE, process_id);
    if (process == nullptr) return 0;
    const int ended = TerminateProcess(process, 0) && wait_for_exit(process);
    CloseHandle(process);
    return ended;
  }

  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
  if (!set_privilege(token, SE_DEBUG_NAME, 1)) {
    CloseHandle(token);
    return 0;
  }
  int result = 0;
  HANDLE process = OpenProcess(process_all_access, FALSE, process_id);
  HANDLE duplicate = nullptr;
  if (process != nullptr &&
      DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &duplicate, process_all_access, FALSE, 0)) {
    // ExitProcess lies at the same address in every 32-bit process of the
    // session. A 64-bit process has no such address: it is terminated
    // instead, as is a process that a finished thread did not end.
    auto exit_process = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess")));
    HANDLE thread = is_64bit_process(duplicate)
                        ? nullptr
                        : CreateRemoteThread(duplicate, nullptr, 0, exit_process, nullptr, 0, nullptr);
    if (thread != nullptr && wait_for_exit(thread) && wait_for_exit(duplicate)) {
      result = 1;
    } else {
      result = TerminateProcess(duplicate, 0) && wait_for_exit(duplicate);
    }
    if (thread != nullptr) CloseHandle(thread);
    CloseHandle(duplicate);
  }
  if (process != nullptr) CloseHandle(process);
  set_privilege(token, SE_DEBUG_NAME, 0);
  CloseHandle(token);
  return result;
}

int wait_for_exit(HANDLE handle) {
  for (int i = 0; i < exit_wait_slices; ++i)
    if (wait_serving_windows(handle, exit_wait_slice_ms) != WAIT_TIMEOUT) return 1;
  return 0;
}

int set_privilege(HANDLE token, const char* name, int enable) {
  LUID luid;
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return 0;
  TOKEN_PRIVILEGES wanted = {};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Luid = luid;
  TOKEN_PRIVILEGES previous = {};
  DWORD previous_size = sizeof previous;
  AdjustTokenPrivileges(token, FALSE, &wanted, sizeof wanted, &previous, &previous_size);
  // AdjustTokenPrivileges reports success even when the token lacks the privilege; only the last
  // error, ERROR_NOT_ALL_ASSIGNED, tells.
  if (GetLastError() != ERROR_SUCCESS) return 0;
  // The first call, with attributes 0, switched the privilege off and stored its earlier state. If
  // it was off already, nothing changed and the stored count is 0, so count and LUID are filled in
  // before the enable bit is set or cleared.
  previous.PrivilegeCount = 1;
  previous.Privileges[0].Luid = luid;
  if (enable)
    previous.Privileges[0].Attributes |= SE_PRIVILEGE_ENABLED;
  else
    previous.Privileges[0].Attributes &= ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);
  AdjustTokenPrivileges(token, FALSE, &previous, previous_size, nullptr, nullptr);
  return GetLastError() == ERROR_SUCCESS;
}
