// The extraction phase: every payload cabinet unpacked into working folder +
// "~pd30" through the cabinet reader, with the payload notification handler
// creating the files, volume prompts for cabinets on removable drives,
// progress, and the reader's errors turned into messages.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "base/message_table.h"
#include "base/text_format.h"
#include "cabinet/cabinet_reader.h"
#include "cabinet/entry_name.h"
#include "payload/win32/payload.h"
#include "payload/payload_rules.h"
#include "payload/win32/payload_support.h"
#include "base/win32/cabinet_callbacks.h"
#include "base/win32/message_pump.h"
#include "base/win32/drive_tests.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "ui/message_format.h"
#include "ui/win32/progress_display.h"
#include "ui/win32/show_message.h"

namespace {

// The state of one extraction phase: made when the phase starts, on the
// stack of the call that runs it, and reached from the reader's
// notifications through their context and from its reads through the read
// watch.
struct ExtractionPhase {
  HWND owner;
  PendingCabinetList pending;
  int32_t volume_counter;     // number of the volume in the drive as last established
  int32_t prompted_volume;    // number asked for in the last prompt
  char continuing[256];       // cabinet the reader is continuing into; empty at the start
  int32_t cabinet_index;      // of the current cabinet in its set (cabinet_opened)
  uint64_t cabinet_size;      // bytes of the current cabinet file; 0 = unknown
  uint64_t bytes_read;        // read from it so far
  int error_reported;         // the user has already been told about the failure
  char extract_folder[MAX_PATH];
  char target[MAX_PATH];      // the file being written; message_path for target_file
  char volume_prompt[MAX_PATH];  // message_path of the volume prompt (the user may edit it)
  int target_made_new;        // it did not exist before
  CabinetReadWatch read_watch;  // the reader's callbacks report their reads here
  const EntryDestinations* destinations;  // may be null
  int target_direct;          // the entry is being written to `direct_target`, its destination
  char direct_target[MAX_PATH];
  char made_folder[MAX_PATH];  // the extraction folder made last: entries come folder by folder
};

void report_reader_error(ExtractionPhase* phase, int32_t code) {
  const PayloadErrorMessage message = payload_error_message(code);
  if (message.index < 0) return;
  if (message.shows_target) message_path = phase->target;
  show_message(message.index, phase->owner, message.number);
}

void report_cabinet_failure(const ExtractionPhase* phase) {
  show_message(message_internal_error, phase->owner, payload_cabinet_error);
}

// The read watch: a payload read from volumes moves the progress bar with
// the bytes of the cabinet file read.
void count_bytes_read(void* owner, uint32_t count) {
  if (run_settings.payload_source != 1) return;
  ExtractionPhase* phase = static_cast<ExtractionPhase*>(owner);
  phase->bytes_read += count;
  if (phase->cabinet_size != 0 && progress_bar_shown()) {
    const uint64_t read = phase->bytes_read > phase->cabinet_size ? phase->cabinet_size : phase->bytes_read;
    set_progress_position(static_cast<int32_t>(read * 100 / phase->cabinet_size));
    if (run_settings.cabinet_count != 0)
      set_progress_position(cabinet_read_position(phase->cabinet_index, run_settings.cabinet_count, phase->bytes_read,
                                         phase->cabinet_size));
  }
}

uint64_t size_of_file(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Message 19 for volume `number` in the drive of `path`. The drive root is
// rebuilt for every prompt, so an edit of the path field has no effect here.
int ask_for_volume(ExtractionPhase* phase, const char* path, int32_t number) {
  format_text(phase->volume_prompt, sizeof(phase->volume_prompt), "%c:\\", path[0]);
  phase->prompted_volume = number;
  return show_volume_prompt(phase->volume_prompt, number, phase->owner);
}

// ---- The payload notification handler.

// The entry's file in the extraction folder (phase->target), made with its
// folder; INVALID_HANDLE_VALUE when it cannot be (the user has been told
// when the folder could not be made).
HANDLE open_in_extraction_folder(ExtractionPhase* phase) {
  char folder[MAX_PATH];
  split_path(folder, sizeof(folder), nullptr, 0, phase->target);
  if (lstrcmpiA(folder, phase->made_folder) != 0) {
    if (!make_folder_path(folder)) {
      show_message_with_path(message_path_not_created, phase->owner, folder);
      return INVALID_HANDLE_VALUE;  // the reader records user_abort: message 10 follows
    }
    lstrcpynA(phase->made_folder, folder, sizeof(phase->made_folder));
  }
  // The attributes of an existing target are reset before it is truncated.
  HANDLE file = create_empty_file(phase->target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, 1, &phase->target_made_new);
  if (file == INVALID_HANDLE_VALUE) {
    show_message_with_path(message_file_not_extracted, phase->owner, phase->target);
    phase->error_reported = 1;
  }
  return file;
}

int begin_file(ExtractionPhase* phase, const CabinetNotification* n) {
  const char* name = n->name != nullptr ? n->name : "";
  const size_t folder_length = std::strlen(phase->extract_folder);
  // The name is outside input: it must stay inside the extraction folder,
  // and the whole path must fit (a cut path could end in another name).
  if (!is_safe_entry_name(name) || folder_length + 1 + std::strlen(name) >= sizeof(phase->target) - 1) {
    format_text(phase->target, sizeof(phase->target), "%s\\%s", phase->extract_folder, name);
    show_message_with_path(message_file_not_extracted, phase->owner, phase->target);
    phase->error_reported = 1;
    return -1;
  }
  format_text(phase->target, sizeof(phase->target), "%s", phase->extract_folder);
  append_path(phase->target, name);
  // '/' separates folders as '\' does (no trail byte of the code pages is a '/').
  for (char* p = phase->target; *p != '\0'; ++p)
    if (*p == '/') *p = '\\';

  phase->target_direct = 0;
  const EntryDestinations* to = phase->destinations;
  if (to != nullptr) {
    HANDLE file = to->open(to->context, name, phase->direct_target);
    if (file != INVALID_HANDLE_VALUE) {
      const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
      if (handle >= 0) {
        phase->target_direct = 1;
        phase->target_made_new = 1;
        return handle;
      }
      CloseHandle(file);
      to->close(to->context, 0);
    }
  }
  HANDLE file = open_in_extraction_folder(phase);
  const int handle = file != INVALID_HANDLE_VALUE ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY) : -1;
  if (handle < 0 && file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    show_message_with_path(message_file_not_extracted, phase->owner, phase->target);
    phase->error_reported = 1;
  }
  return handle;
}

// A write to the entry's destination failed (a full disk, most likely): the
// entry goes on in the extraction folder, with the bytes written so far,
// and its destination is given up, so that the install loop copies it as
// it copies any other file and reports a failure there, with its choices.
int32_t carry_on_in_extraction_folder(void* owner, int handle, const void* buffer, uint32_t count, int32_t got) {
  ExtractionPhase* phase = static_cast<ExtractionPhase*>(owner);
  if (!phase->target_direct) return got;
  phase->target_direct = 0;
  HANDLE from = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  LARGE_INTEGER zero = {}, end = {};
  if (from == INVALID_HANDLE_VALUE || !SetFilePointerEx(from, zero, &end, FILE_CURRENT)) return -1;
  uint64_t left = static_cast<uint64_t>(end.QuadPart) - static_cast<uint64_t>(got > 0 ? got : 0);
  HANDLE to = open_in_extraction_folder(phase);
  if (to == INVALID_HANDLE_VALUE) return -1;
  constexpr DWORD chunk = 1u << 16;
  void* bytes = HeapAlloc(GetProcessHeap(), 0, chunk);
  bool ok = bytes != nullptr && SetFilePointerEx(from, zero, nullptr, FILE_BEGIN);
  while (ok && left > 0) {
    DWORD read = 0, written = 0;
    const DWORD want = left < chunk ? static_cast<DWORD>(left) : chunk;
    ok = ReadFile(from, bytes, want, &read, nullptr) && read == want && WriteFile(to, bytes, read, &written, nullptr) &&
         written == read;
    left -= read;
  }
  if (bytes != nullptr) HeapFree(GetProcessHeap(), 0, bytes);
  DWORD written = 0;
  ok = ok && WriteFile(to, buffer, count, &written, nullptr) && written == count;
  const int moved = ok ? _open_osfhandle(reinterpret_cast<intptr_t>(to), _O_BINARY) : -1;
  if (moved < 0) {
    CloseHandle(to);
    return -1;
  }
  // The reader's handle now writes to the extraction folder's file.
  const int switched = _dup2(moved, handle) == 0;
  _close(moved);
  if (!switched) return -1;
  phase->destinations->close(phase->destinations->context, 0);
  return static_cast<int32_t>(count);
}

int end_file(ExtractionPhase* phase, const CabinetNotification* n) {
  // An extracted payload counts each file on the install loop's counter,
  // which its rows continue: one bar over both phases.
  if (run_settings.payload_source == 0) {
    set_progress_position(install_progress_count);
    ++install_progress_count;
  }
  // The entry's time is set through the handle that wrote the file, which
  // spares opening it again.
  FILETIME local, utc;
  if (DosDateTimeToFileTime(n->date, n->time, &local) && LocalFileTimeToFileTime(&local, &utc)) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(n->handle));
    if (file != INVALID_HANDLE_VALUE) SetFileTime(file, &utc, nullptr, &utc);
  }
  _close(n->handle);
  const DWORD attributes = n->attributes & 0x27u;  // read-only, hidden, system, archive
  const char* written = phase->target_direct ? phase->direct_target : phase->target;
  // A file made new already has the archive attribute alone.
  if (!(phase->target_made_new && attributes == FILE_ATTRIBUTE_ARCHIVE))
    SetFileAttributesA(written, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  if (phase->target_direct) phase->destinations->close(phase->destinations->context, 1);
  phase->target_direct = 0;
  return 1;
}

int need_cabinet(ExtractionPhase* phase, const CabinetNotification* n) {
  char path[MAX_PATH];
  format_text(path, sizeof(path), "%s%s", n->path != nullptr ? n->path : "", n->name != nullptr ? n->name : "");
  // The reader has moved past the cabinet it was continuing into.
  if (phase->continuing[0] != '\0') {
    clear_pending_cabinet(&phase->pending, phase->continuing);
    phase->continuing[0] = '\0';
  }
  // The file there was not the wanted cabinet: on a removable drive the
  // user may change the medium, elsewhere asking again would not help.
  if (n->error_code != 0) {
    if (!drive_is_removable(path) || show_message(message_wrong_volume, phase->owner) == answer_cancel) {
      if (!drive_is_removable(path))
        report_cabinet_failure(phase);
      else
        cancel_requested = 1;
      phase->error_reported = 1;
      return -1;
    }
  }
  while (!file_exists(path)) {
    if (!drive_is_removable(path)) {
      report_cabinet_failure(phase);
      phase->error_reported = 1;
      return -1;
    }
    if (ask_for_volume(phase, path, phase->volume_counter + 1) == answer_cancel) {
      phase->error_reported = 1;
      return -1;
    }
  }
  phase->volume_counter = phase->prompted_volume;
  format_text(phase->continuing, sizeof(phase->continuing), "%s", n->name != nullptr ? n->name : "");
  phase->cabinet_size = size_of_file(path);
  phase->bytes_read = 0;
  if (progress_bar_shown()) {
    set_progress_position(0);
    set_progress_position(cabinet_set_position(phase->cabinet_index, run_settings.cabinet_count));
  }
  return 0;
}

// The notification context is the phase.
int payload_notify(int kind, CabinetNotification* n) {
  ExtractionPhase* phase = static_cast<ExtractionPhase*>(n->context);
  pump_messages_when_due();
  // A cancel skips the remaining files; a file already begun is still
  // finished, so that its handle is closed and the cabinet ends cleanly.
  // The next cabinet of a set is not looked for: the reader would ask for
  // a missing one again and again, so the cancel ends the extraction there,
  // without a message, as a cancel at the volume prompt does.
  if (cancel_requested && kind == cabinet_needed) {
    phase->error_reported = 1;
    return -1;
  }
  if (cancel_requested && kind != file_end) return 0;
  switch (kind) {
    case cabinet_opened:
      phase->cabinet_index = n->cabinet_index;
      return 0;
    case file_begin:
      return begin_file(phase, n);
    case file_end:
      return end_file(phase, n);
    case cabinet_needed:
      return need_cabinet(phase, n);
    default:
      return 0;
  }
}

// A phase's state before its first cabinet: nothing done yet, the owner of
// its messages and the extraction folder.
void start_phase(ExtractionPhase* phase, HWND owner, const EntryDestinations* destinations = nullptr) {
  *phase = ExtractionPhase{};
  phase->owner = owner;
  phase->destinations = destinations;
  phase->read_watch = CabinetReadWatch{count_bytes_read, phase, carry_on_in_extraction_folder};
  format_text(phase->extract_folder, sizeof(phase->extract_folder), "%s", working_folder);
  append_path(phase->extract_folder, payload_extract_subfolder);
}

// The phase's message buffers go with it: the request dialog must not be
// left pointing at them.
void release_message_path(const ExtractionPhase* phase) {
  if (message_path == phase->volume_prompt || message_path == phase->target) message_path = nullptr;
}

// Starts a phase over the cabinets of cabinet_names. 0 (and message 9
// shown) when their list cannot be made.
int begin_phase(ExtractionPhase* phase, HWND owner, const EntryDestinations* destinations) {
  start_phase(phase, owner, destinations);
  phase->prompted_volume = 1;
  const char* name = run_strings.cabinet_names != nullptr ? run_strings.cabinet_names : "";
  int32_t count = run_settings.cabinet_count > 0 ? run_settings.cabinet_count : 0;
  // Past the end of the string table every name is empty, and the first
  // empty name ends the phase: a larger count from the package is cut there.
  const uintptr_t at = reinterpret_cast<uintptr_t>(name);
  const uintptr_t end = reinterpret_cast<uintptr_t>(run_strings.buffer_end);
  const bool in_table = at >= reinterpret_cast<uintptr_t>(run_strings.buffer) && at < end;
  const int64_t names_left = in_table ? static_cast<int64_t>(end - at) + 1 : 1;
  if (count > names_left) count = static_cast<int32_t>(names_left);
  phase->pending.count = count;
  phase->pending.names = static_cast<const char**>(
      HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(count + 1) * sizeof(char*)));
  if (phase->pending.names == nullptr) {
    show_message(message_out_of_memory, owner);
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    phase->pending.names[i] = name;
    name = next_table_string(&run_strings, name);
  }
  return 1;
}

int end_phase(ExtractionPhase* phase, int result) {
  if (phase->pending.names != nullptr) HeapFree(GetProcessHeap(), 0, phase->pending.names);
  phase->pending.names = nullptr;
  phase->pending.count = 0;
  release_message_path(phase);
  return result;
}

// The path under `root` of the next cabinet still pending (taken from the
// list); 0 when none is left.
int next_cabinet_path(ExtractionPhase* phase, const char* root, char* path, size_t capacity) {
  const char* name = take_pending_cabinet(&phase->pending);
  if (name == nullptr) return 0;
  format_text(path, capacity, "%s", root);
  append_path(path, capacity, name);
  return 1;
}

// Unpacks one payload cabinet of the phase into its extraction folder.
int extract_cabinet(ExtractionPhase* phase, const char* cabinet_file) {
  phase->error_reported = 0;
  CabinetError error{};
  const CabinetCallbacks callbacks = stub_cabinet_callbacks(&phase->read_watch);
  CabinetReader* reader = cabinet::create(&callbacks, &error);
  if (reader == nullptr) {
    report_reader_error(phase, error.code);
    return 0;
  }
  const int handle = _open(cabinet_file, _O_RDONLY | _O_BINARY | _O_SEQUENTIAL);
  if (handle < 0) {
    cabinet::destroy(reader);
    report_cabinet_failure(phase);
    return 0;
  }
  CabinetSummary summary;
  if (!cabinet::is_cabinet(reader, handle, &summary)) {
    // Only another version is recorded; a file that is no cabinet at all is
    // reported as one, so that the failure is never silent.
    report_reader_error(phase, error.set ? error.code : static_cast<int32_t>(not_a_cabinet));
    _close(handle);
    cabinet::destroy(reader);
    return 0;
  }
  _close(handle);
  phase->cabinet_size = size_of_file(cabinet_file);
  phase->bytes_read = 0;

  char folder[MAX_PATH], name[MAX_PATH];
  split_path(folder, sizeof(folder), name, sizeof(name), cabinet_file);
  if (!cabinet::copy(reader, name, folder, payload_notify, nullptr, phase)) {
    if (!phase->error_reported) report_reader_error(phase, error.code);
    cabinet::destroy(reader);
    return 0;
  }
  return cabinet::destroy(reader);
}

}  // namespace

int extract_one_cabinet(const char* cabinet_file, HWND owner) {
  ExtractionPhase phase;
  start_phase(&phase, owner);
  const int result = extract_cabinet(&phase, cabinet_file);
  release_message_path(&phase);
  return result;
}

int extract_payload(const char* root, HWND owner, const EntryDestinations* destinations) {
  ExtractionPhase phase;
  if (!begin_phase(&phase, owner, destinations)) return end_phase(&phase, 0);
  char path[MAX_PATH];
  while (next_cabinet_path(&phase, root, path, sizeof(path))) {
    if (!file_exists(path)) {
      report_cabinet_failure(&phase);
      return end_phase(&phase, 0);
    }
    ++phase.volume_counter;
    const int extracted = extract_cabinet(&phase, path);
    if (run_settings.delete_payload_after_use) DeleteFileA(path);
    // A cancel that ended the cabinet at the next one of its set is the
    // user's choice, not a failure: the phase ends as a cancel within one
    // cabinet does.
    if (!extracted && cancel_requested) return end_phase(&phase, 1);
    if (!extracted) {
      report_cabinet_failure(&phase);
      return end_phase(&phase, 0);
    }
  }
  return end_phase(&phase, 1);
}

int extract_payload_from_volumes(const char* root, HWND owner, const EntryDestinations* destinations) {
  ExtractionPhase phase;
  if (!begin_phase(&phase, owner, destinations)) return end_phase(&phase, 0);
  char path[MAX_PATH];
  while (next_cabinet_path(&phase, root, path, sizeof(path))) {
    while (!file_exists(path)) {
      if (!drive_is_removable(root)) {
        report_cabinet_failure(&phase);
        return end_phase(&phase, 0);
      }
      if (ask_for_volume(&phase, root, phase.volume_counter + 1) == answer_cancel) return end_phase(&phase, 0);
    }
    phase.volume_counter = phase.prompted_volume;
    set_progress_position(cabinet_set_position(phase.cabinet_index, run_settings.cabinet_count));
    // A cancel skips the rest of one cabinet only.
    cancel_requested = 0;
    if (!extract_cabinet(&phase, path)) return end_phase(&phase, 0);
  }
  return end_phase(&phase, 1);
}
