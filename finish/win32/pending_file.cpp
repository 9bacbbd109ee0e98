// The pending-operations file: written by the finish step of a
// restart-pending installation, replayed by the continuation run.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "actions/win32/net_assemblies.h"
#include "actions/win32/post_install.h"
#include "actions/win32/registry_values.h"
#include "actions/win32/run_program.h"
#include "base/shell_folders.h"
#include "base/text_case.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/locked_memory.h"
#include "base/win32/path_helpers.h"
#include "base/win32/resource_cabinet.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/user_answers.h"
#include "finish/continuation_rules.h"
#include "finish/pending_operations.h"
#include "finish/win32/finish_step.h"
#include "finish/win32/program_launch.h"
#include "finish/win32/replace_on_restart.h"
#include "ui/win32/wizard_look.h"

namespace {

// Nothing the finish step writes comes near this; a larger file is not one.
constexpr DWORD pending_file_size_limit = 64u << 20;

// What the records of the program entries are built into while the file
// is written.
struct ProgramCommands {
  // gather_operations uses the entry number as the row and lets it run up to program_capacity, so
  // pending_program_records must not be smaller than program_capacity.
  char command[pending_program_records][program_command_capacity];
  char folder[pending_program_records][path_capacity];
};

// Borrows the block's memory instead of copying it, so the source must outlive the result. Null
// data gives length 0, which restore_block takes as absent.
PendingBlock raw_block(const LoadedDataBlock& block) { return {block.data, block.data != nullptr ? block.length : 0}; }

// The system made the unique name as a file; it is opened again for the
// content.
int write_bytes(const char* path, const ByteBuffer& bytes) {
  return write_whole_file(path, bytes.data, bytes.size, TRUNCATE_EXISTING);
}

// The content of the file; `commands` keeps the texts its records point to.
void gather_operations(PendingOperations* operations, ProgramCommands* commands, SettingsRecord* settings,
                       char (&finish)[program_command_capacity]) {
  operations->replacements = pending_text_block(pending_replacements, 0);
  operations->registrations = pending_text_block(com_server_list.text, com_server_list.size);
  operations->services = pending_text_block(service_list.text, service_list.size);
  operations->dotnet = pending_text_block(dotnet_list, 0);
  operations->registry = raw_block(data_blocks[registry_block]);
  const char* command = run_strings.finish_program_command;
  if (starts_finish_program() && command != nullptr && command[0] != '\0') {
    int redirection = 0;
    expand_tokens_in_text(command, finish, sizeof finish, &redirection);
    operations->finish_command = pending_text_block(finish, 0);
    operations->finish_redirection = redirection != 0;
  }
  const int32_t count = run_settings.program_count < program_capacity ? run_settings.program_count : program_capacity;
  for (int32_t entry = 0; entry < count; ++entry) {
    int redirection = 0;
    if (!build_program_command(entry, 0, commands->command[entry], commands->folder[entry], &redirection)) continue;
    PendingProgramRecord& record = operations->programs[entry];
    record.command = pending_text_block(commands->command[entry], 0);
    // An empty start folder is still a block: the record keeps its shape.
    record.folder = {reinterpret_cast<const uint8_t*>(commands->folder[entry]),
                     static_cast<uint32_t>(std::strlen(commands->folder[entry]) + 1)};
    record.redirection = redirection != 0;
  }
  *settings = run_settings;
  put_answers_into(settings);
  // The continuation run keeps the wizard variant this run showed.
  settings->wizard_style = wizard_look;
  if (!starts_finish_program()) settings->run_finish_program = 0;
  lstrcpynA(settings->destination_folder, install_folder, sizeof settings->destination_folder);
  lstrcpynA(settings->backup_folder, backup_folder_path, sizeof settings->backup_folder);
  operations->settings = reinterpret_cast<const uint8_t*>(settings);
  operations->string_table = raw_block(string_table_memory);
}

// A heap copy of a text block (NUL-ended within its bytes), or null when
// absent. *size gets the block's length.
char* list_copy(const PendingBlock& block, uint32_t* size) {
  // Cleared first, so that an absent list or a failed allocation leaves 0 and not an old size.
  if (size != nullptr) *size = 0;
  if (block.length == 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(block.length));
  if (text == nullptr) return nullptr;
  std::memcpy(text, block.data, block.length);
  if (size != nullptr) *size = block.length;
  return text;
}

// An absent block counts as success and leaves *out as it was; 0 means only that the memory could
// not be had.
int restore_block(const PendingBlock& block, LoadedDataBlock* out) {
  if (block.length == 0) return 1;
  *out = locked_memory(block.length);
  if (out->handle == nullptr) return 0;
  std::memcpy(out->data, block.data, block.length);
  return 1;
}

// The settings, string table, registry block and lists of the file in the
// run state, as the normal run had them.
int restore_run_state(const PendingOperations& operations) {
  // The lists are copied because replay_pending_operations frees the file's bytes, while these
  // globals go on being used.
  pending_replacements = list_copy(operations.replacements, nullptr);
  com_server_list.text = list_copy(operations.registrations, &com_server_list.size);
  service_list.text = list_copy(operations.services, &service_list.size);
  dotnet_list = list_copy(operations.dotnet, nullptr);
  // Must come before the two folder copies, which read the restored record, and before
  // parse_string_table, which is handed the same record.
  std::memcpy(&run_settings, operations.settings, settings_record_size);
  lstrcpynA(install_folder, run_settings.destination_folder, sizeof install_folder);
  lstrcpynA(backup_folder_path, run_settings.backup_folder, sizeof backup_folder_path);
  if (!restore_block(operations.registry, &data_blocks[registry_block]) ||
      !restore_block(operations.string_table, &string_table_memory)) {
    return 0;
  }
  // Parses the restored block and not the file's bytes, which are freed once the replay ends.
  if (string_table_memory.data != nullptr)
    parse_string_table(reinterpret_cast<const char*>(string_table_memory.data), string_table_memory.length,
                       &run_settings, &run_strings, message_table);
  return 1;
}

// Asks the shell first and falls back to "Fonts" under the Windows folder. An empty result means
// the folder is unknown, and register_replaced_fonts then registers nothing.
void fonts_folder(char (&out)[path_capacity]) {
  if (special_folder_path(csidl_fonts, out)) return;
  const UINT length = GetWindowsDirectoryA(out, sizeof out);
  if (length == 0 || length >= sizeof out) {
    out[0] = '\0';
    return;
  }
  append_path(out, "Fonts");
}

// Fonts among the replaced files are registered now that they are in
// place. 0 when an item lacks its ';' (the list is malformed).
int register_replaced_fonts() {
  // No list is a normal case, not a malformed one.
  if (pending_replacements == nullptr) return 1;
  char fonts[path_capacity];
  fonts_folder(fonts);
  const size_t fonts_length = std::strlen(fonts);
  const char* at = pending_replacements;
  // Each item is a source, ';', a destination and a closing '|'; text after the last '|' is not
  // looked at. For "C:\T\a.tmp;C:\Windows\Fonts\x.ttf|" the destination starts after the ';' and
  // its last backslash leaves a folder of 16 characters, "C:\Windows\Fonts", to compare with the
  // fonts folder.
  for (const char* end = std::strchr(at, '|'); end != nullptr; at = end + 1, end = std::strchr(at, '|')) {
    // The search stops at this item's '|', so a ';' of the next item cannot stand in for a missing
    // one.
    const char* separator = static_cast<const char*>(std::memchr(at, ';', static_cast<size_t>(end - at)));
    // Tested before the font setting, so a malformed item ends the replay even when no fonts are
    // to be registered. Fonts of earlier items stay registered.
    if (separator == nullptr) return 0;
    const char* destination = separator + 1;
    const char* last_backslash = nullptr;
    for (const char* p = destination; p < end; ++p)
      if (*p == '\\') last_backslash = p;
    if (last_backslash == nullptr || !run_settings.register_fonts || fonts_length == 0) continue;
    const size_t folder_length = static_cast<size_t>(last_backslash - destination);
    // The whole folder must match, so a file in a subfolder of the fonts folder is passed over.
    if (!same_span_ignoring_case(destination, folder_length, fonts, fonts_length)) continue;
    char path[path_capacity];
    const size_t path_length = static_cast<size_t>(end - destination);
    // The NUL needs a byte as well, so a path that just fills the buffer is skipped.
    if (path_length >= sizeof path) continue;
    std::memcpy(path, destination, path_length);
    path[path_length] = '\0';
    // The call returns how many fonts it added. fonts_added makes replay send its notice at the
    // end.
    if (AddFontResourceA(path) > 0) fonts_added = 1;
  }
  return 1;
}

void replay_finish_program(const PendingOperations& operations) {
  if (operations.finish_command.length == 0) return;
  launch_document_or_program(reinterpret_cast<const char*>(operations.finish_command.data),
                             run_settings.finish_program_show_command & 0xFFFF,
                             static_cast<int>(operations.finish_redirection));
}

void replay_programs(const PendingOperations& operations) {
  for (int entry = 0; entry < pending_program_records; ++entry) {
    const PendingProgramRecord& record = operations.programs[entry];
    // gather_operations also records entries meant to run before the installation; they are left
    // out here so that the continuation run does not start them.
    if (record.command.length == 0 || run_settings.program_before_install[entry] != 0) continue;
    const char* command = reinterpret_cast<const char*>(record.command.data);
    const char* folder = record.folder.length != 0 ? reinterpret_cast<const char*>(record.folder.data) : "";
    // A web document was stored as its path: it is opened, not started.
    if (has_web_document_extension(command)) {
      open_document(command);
      continue;
    }
    run_program(command, run_settings.program_wait[entry], run_settings.program_use_batch[entry],
                run_settings.program_show_command[entry] & 0xFFFF, folder, static_cast<int>(record.redirection));
  }
}

// The registrations and launches that waited for the restart.
int replay(const PendingOperations& operations) {
  // Comes first because the steps below work from the run state this fills, not from `operations`
  // alone.
  if (!restore_run_state(operations)) return 0;
  // A malformed list stops the replay here, before any registration or launch below.
  if (!register_replaced_fonts()) return 0;
  register_com_server_list(com_server_list.text);
  install_service_list(service_list.text);
  const LoadedDataBlock& registry = data_blocks[registry_block];
  if (registry.data != nullptr && registry.length != 0) apply_registry_list();
  if (dotnet_list != nullptr && dotnet_list[0] != '\0') register_net_assemblies();
  if (run_settings.open_finish_document && run_settings.finish_document[0] != '\0')
    open_document(run_settings.finish_document);
  // The setting decides whether the program entries or the finish program go first, and both
  // branches run both.
  if (run_settings.programs_before_finish_program) {
    replay_programs(operations);
    replay_finish_program(operations);
  } else {
    replay_finish_program(operations);
    replay_programs(operations);
  }
  // Adding a font resource does not tell running programs about it; this message does.
  if (fonts_added) SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  return 1;
}

}  // namespace

int write_pending_operations(char (&path)[path_capacity]) {
  // The system makes the file under its unique name; it stays made.
  char folder[path_capacity];
  // GetTempPathA returns the size it needs when the buffer is too small, so a result at or above
  // the size is a failure.
  const DWORD folder_length = GetTempPathA(sizeof folder, folder);
  if (folder_length == 0 || folder_length >= sizeof folder) return 0;
  if (GetTempFileNameA(folder, "sfx", 0, path) == 0) return 0;
  // Runs only once the file exists, so a failure to make the file leaves nothing scheduled.
  schedule_pending_replacements();

  // Zeroed memory matters here: records that gather_operations skips must read as empty.
  ProgramCommands* commands = static_cast<ProgramCommands*>(std::calloc(1, sizeof(ProgramCommands)));
  PendingOperations* operations = static_cast<PendingOperations*>(std::calloc(1, sizeof(PendingOperations)));
  SettingsRecord* settings = static_cast<SettingsRecord*>(std::calloc(1, sizeof(SettingsRecord)));
  // The finish command's block points into this buffer, so it must live until
  // build_pending_operations has run.
  char finish[program_command_capacity];
  ByteBuffer bytes{};
  int ok = commands != nullptr && operations != nullptr && settings != nullptr;
  if (ok) {
    gather_operations(operations, commands, settings, finish);
    ok = build_pending_operations(&bytes, operations) && write_bytes(path, bytes);
  }
  byte_buffer_release(&bytes);
  std::free(settings);
  std::free(operations);
  std::free(commands);
  // The caller gets either a whole file or none.
  if (!ok) DeleteFileA(path);
  return ok;
}

namespace {

// The file read and taken apart (`operations` then points into `*bytes`,
// which the caller frees). 1, or 0 when it is no pending-operations file.
int read_pending_operations(const char* path, uint8_t** bytes, PendingOperations* operations) {
  DWORD length = 0;
  *bytes = reinterpret_cast<uint8_t*>(read_whole_file(path, pending_file_size_limit, &length, nullptr));
  // When parsing fails *bytes is still allocated, so callers free it whatever the result.
  return *bytes != nullptr && parse_pending_operations(*bytes, length, operations);
}

}  // namespace

int replay_pending_operations(const char* path) {
  uint8_t* bytes = nullptr;
  PendingOperations* operations = static_cast<PendingOperations*>(std::malloc(sizeof(PendingOperations)));
  // The replay must finish before the two frees below, since `operations` points into `bytes`.
  const int ok = operations != nullptr && read_pending_operations(path, &bytes, operations) && replay(*operations);
  std::free(operations);
  std::free(bytes);
  return ok;
}

namespace {

// The short form of `path` (the RunOnce command names the short forms; a
// path without one stays as it is), 0 when `path` does not fit.
int short_form(const char* path, char (&out)[path_capacity]) {
  const DWORD length = GetShortPathNameA(path, out, sizeof out);
  if (length != 0 && length < sizeof out) return 1;
  if (std::strlen(path) >= sizeof out) return 0;
  lstrcpynA(out, path, sizeof out);
  return 1;
}

// Where the running program and `path` lie. The finish step puts its copy
// and its file side by side in the installing user's temporary folder; the
// pair is recognised by that placement and the file's name, not by the
// temporary folder of whoever logs on next (another administrator may be
// the first to log on after the restart).
void gather_placement(const char* path, ContinuationFacts* facts) {
  char at[path_capacity];
  char file_folder[path_capacity];
  char name[path_capacity];
  if (!short_form(path, at)) return;
  split_path(file_folder, sizeof file_folder, name, sizeof name, at);
  facts->file_named_as_ours = is_pending_file_name(name);
  char exe[path_capacity];
  char folder[path_capacity];
  const DWORD exe_length = GetModuleFileNameA(nullptr, exe, sizeof exe);
  if (exe_length != 0 && exe_length < sizeof exe && short_form(exe, at)) {
    split_path(folder, sizeof folder, nullptr, 0, at);
    facts->program_is_copy = same_folder(folder, file_folder);
  }
}

}  // namespace

ContinuationAction replay_continuation_file(const char* path, int* replayed) {
  *replayed = 0;
  ContinuationFacts facts{};
  gather_placement(path, &facts);
  uint8_t* bytes = nullptr;
  PendingOperations* operations = static_cast<PendingOperations*>(std::malloc(sizeof(PendingOperations)));
  if (facts.program_is_copy && facts.file_named_as_ours && operations != nullptr) {
    DWORD length = 0;
    bytes = reinterpret_cast<uint8_t*>(read_whole_file(path, pending_file_size_limit, &length, nullptr));
    facts.file_read = bytes != nullptr;
    if (facts.file_read) facts.verdict = pending_file_verdict(bytes, length, operations);
  }
  const char* reason = nullptr;
  const ContinuationAction action = continuation_action(facts, &reason);
  if (reason != nullptr) log_line("continuation: %s", reason);
  if (action == continuation_replay) *replayed = replay(*operations);
  std::free(operations);
  std::free(bytes);
  return action;
}
