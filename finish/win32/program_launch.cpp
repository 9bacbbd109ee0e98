/*
 * Builds the command lines of the program entries, starts them, and opens documents with the
 * program registered for them. run_embedded_programs walks the entries; build_program_command
 * checks an entry's conditions, resolves its paths, unpacks embedded files and joins program,
 * arguments and document, and run_program starts the result. With launch 0 the builder only
 * returns the text, which the pending-operations file keeps for the continuation run. The
 * redirection flag travels beside each command; resolve_path only raises it, so callers clear it
 * before they start.
 */
#include "finish/win32/program_launch.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "actions/row_text.h"
#include "actions/uninstaller_data.h"
#include "actions/win32/registry_values.h"
#include "actions/win32/run_program.h"
#include "base/package_resources.h"
#include "base/text_format.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/resource_cabinet.h"
#include "base/win32/run_state.h"
#include "install/file_list.h"
#include "install/win32/install.h"

namespace {

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

int copy_path(char (&out)[path_capacity], const char* text) {
  return copy_row_field(text, std::strlen(text), out, sizeof out);
}

// The folder part of `path` (up to its last '\' or ':').
void folder_of(const char* path, char (&out)[path_capacity]) { split_path(out, sizeof out, nullptr, 0, path); }

// Where the cabinets of embedded files are written: the run's own folder,
// or the system temporary folder when the run has none.
int embedded_cabinet_path(const char* name, char (&out)[path_capacity]) {
  // Only the file part of `name` is used: "C:\App\tool.exe" becomes "tool.exe.cab" in the chosen
  // folder.
  char file[path_capacity];
  split_path(nullptr, 0, file, sizeof file, name);
  if (run_temp_folder[0] != '\0') {
    lstrcpynA(out, run_temp_folder, sizeof out);
  } else if (GetTempPathA(sizeof out, out) == 0) {
    return 0;
  }
  // The 6 covers a backslash, the four characters of ".cab" and the NUL; an exact fit is refused
  // too.
  if (std::strlen(out) + std::strlen(file) + 6 >= sizeof out) return 0;
  append_path(out, file);
  return append_text(out, sizeof out, ".cab");
}

// unpack_embedded_file with the cabinet named after `name` in the run's folder.
int unpack_embedded_named(const char* prefix, int number, const char* name, char (&unpacked)[path_capacity]) {
  char cabinet[path_capacity];
  return embedded_cabinet_path(name, cabinet) && unpack_embedded_file(prefix, number, cabinet, unpacked);
}

// A program for `document`: its registered program, else the shell's
// answer, as a short path. 1 when one was found.
int program_for_document(const char* document, const char* folder, int view64, char* out, size_t capacity) {
  char program[path_capacity] = {};
  // The registry is asked first because it can be read in the 64-bit view; FindExecutableA is the
  // fallback and reports success with a value above 32.
  if (!find_associated_program(document, program, sizeof program, view64)) {
    char found[MAX_PATH] = {};
    if (reinterpret_cast<INT_PTR>(FindExecutableA(document, folder[0] != '\0' ? folder : nullptr, found)) <= 32)
      return 0;
    lstrcpynA(program, found, sizeof program);
  }
  // Callers add text after this path without quoting it, so the short form, normally free of
  // blanks, is preferred. The long path stays when there is no short one or it does not fit.
  char short_path[path_capacity];
  DWORD length = GetShortPathNameA(program, short_path, sizeof short_path);
  const char* chosen = length > 0 && length < sizeof short_path ? short_path : program;
  return copy_row_field(chosen, std::strlen(chosen), out, capacity);
}

// Appends " " and `text` with its folder tokens replaced.
int append_expanded(char* command, size_t capacity, const char* text, int* redirection) {
  // Only the expanded text is added; the callers have already put the blank or the opening quote
  // in front.
  char expanded[program_command_capacity];
  expand_tokens_in_text(text, expanded, sizeof expanded, redirection);
  return append_text(command, capacity, expanded);
}

int embedded_flag(int entry) { return run_settings.program_embedded[entry] != 0; }

// Steps of a command with a document and no program: the document itself
// (a web document), or its program. 0: no command (a web document opened
// here, or nothing to start it with).
int document_only_command(int entry, int launch, const char* document, char (&command)[program_command_capacity],
                          char (&start_folder)[path_capacity], int* redirection, char (&unpacked)[path_capacity]) {
  char path[path_capacity];
  if (!resolve_path(document, path, redirection)) return 0;
  // Taken before an embedded document's path is replaced below, so the start folder is the one the
  // entry names, not the one it is unpacked to.
  folder_of(path, start_folder);
  if (embedded_flag(entry)) {
    if (!unpack_embedded_named(embedded_document_prefix, entry, path, unpacked)) return 0;
    lstrcpynA(path, unpacked, sizeof path);
  }
  if (has_web_document_extension(path)) {
    // The 0 tells the caller that there is no command left to start, although the document has
    // been opened.
    if (launch) {
      open_document(path);
      return 0;
    }
    // Without launch the path itself is returned; build_program_command recognises it by its
    // extension and adds nothing to it.
    return copy_row_field(path, std::strlen(path), command, sizeof command);
  }
  // A document nothing is registered for has no command to start.
  return program_for_document(path, start_folder, *redirection, command, sizeof command);
}

}  // namespace

int unpack_embedded_file(const char* prefix, int number, const char* cabinet, char (&unpacked)[path_capacity]) {
  char type[64];
  // The resource name is the prefix with the number in decimal right after it, so number 3 gives
  // the prefix followed by "3".
  format_text(type, sizeof type, "%s%d", prefix, number);
  if (!write_package_resource(type, cabinet)) return 0;
  // An extraction that succeeds but names no file counts as a failure.
  const int ok = extract_resource_cabinet(cabinet, unpacked) && unpacked[0] != '\0';
  // The cabinet is only a carrier and goes whether or not it could be unpacked.
  DeleteFileA(cabinet);
  return ok;
}

int resolve_path(const char* text, char (&out)[path_capacity], int* redirection) {
  out[0] = '\0';
  // A local flag, so that *redirection is raised only when the resolved path is really used; a
  // lookup that fails halfway leaves it alone.
  int flag = 0;
  if (text[0] == '<' && std::strchr(text, '>') != nullptr) {
    if (!copy_path(out, expand_folder_token(text, &flag))) return 0;
    // The token gives the folder and the text after the first backslash is joined to it: if the
    // token stands for "C:\App", a rest of "\bin\a.exe" gives "C:\App\bin\a.exe".
    const char* rest = std::strchr(text, '\\');
    // `rest` already counts its backslash, so the 2 covers the NUL and one spare byte.
    if (rest != nullptr && std::strlen(out) + std::strlen(rest) + 2 > sizeof out) return 0;
    if (rest != nullptr) append_path(out, rest + 1);
  } else if (std::strchr(text, ':') == nullptr && std::strchr(text, '\\') == nullptr) {
    char destination[file_row_max_length + 1];
    if (!find_installed_file(or_empty(run_strings.file_list), text, os_index, is_wow64, destination,
                             sizeof destination) ||
        !expand_file_destination(destination, out, &flag)) {
      return copy_path(out, text);
    }
  } else {
    return copy_path(out, text);
  }
  if (flag) *redirection = 1;
  return 1;
}

int build_program_command(int entry, int launch, char (&command)[program_command_capacity],
                          char (&start_folder)[path_capacity], int* redirection) {
  // A later failure can leave partial text in either buffer, so callers must go by the result and
  // not by the contents.
  command[0] = '\0';
  start_folder[0] = '\0';
  if (entry < 0 || entry >= program_capacity) return 0;
  const int previous_found = previous_install_folder[0] != '\0';
  if (!program_install_condition_holds(run_settings.program_install_condition[entry], previous_found) ||
      !program_os_condition_holds(run_settings.program_os_condition[entry], os_index)) {
    return 0;
  }
  const char* program = or_empty(run_strings.program_path[entry]);
  const char* document = or_empty(run_strings.program_document[entry]);
  const char* arguments = or_empty(run_strings.program_arguments[entry]);
  if (program[0] == '\0' && document[0] == '\0') return 0;

  // Stays empty unless a document is unpacked; the end of the function then uses the entry's own
  // document text.
  char unpacked_document[path_capacity] = {};
  if (program[0] == '\0') {
    if (!document_only_command(entry, launch, document, command, start_folder, redirection, unpacked_document))
      return 0;
    // A web document's path is the whole command.
    if (has_web_document_extension(command)) return 1;
  } else {
    char path[path_capacity];
    if (!resolve_path(program, path, redirection)) return 0;
    // A first choice only: an embedded program replaces it with the run's folder, and a document
    // that resolves replaces either with its own folder.
    folder_of(path, start_folder);
    if (embedded_flag(entry)) {
      char unpacked[path_capacity];
      // The program must unpack or the entry is dropped, while a missing document resource only
      // falls back to the document text.
      if (!unpack_embedded_named(embedded_program_prefix, entry, path, unpacked)) return 0;
      lstrcpynA(path, unpacked, sizeof path);
      lstrcpynA(start_folder, run_temp_folder, sizeof start_folder);
      // The document of an embedded entry travels as its resource when the
      // package carries one.
      if (document[0] != '\0' && !unpack_embedded_named(embedded_document_prefix, entry, document, unpacked_document))
        unpacked_document[0] = '\0';
    }
    // The program is always quoted here, so blanks in its path do not split the command.
    if (!append_text(command, sizeof command, "\"") || !append_text(command, sizeof command, path) ||
        !append_text(command, sizeof command, "\"")) {
      return 0;
    }
  }

  int ok = 1;
  // The order is program, arguments, document. In the branch without a program, `command` already
  // holds the registered program at this point.
  if (arguments[0] != '\0')
    ok = append_text(command, sizeof command, " ") && append_expanded(command, sizeof command, arguments, redirection);
  if (ok && document[0] != '\0') {
    // A document text that begins with a quote brings its own quotes.
    const int quote = document[0] != '"';
    ok = append_text(command, sizeof command, quote ? " \"" : " ");
    char path[path_capacity];
    // The resolved path serves only the start folder. A document "readme.txt" installed as
    // "C:\App\readme.txt" is still passed by its bare name, and starting in the installed file's
    // folder is what lets the program find it. A path that does not resolve is no failure.
    if (ok && resolve_path(document, path, redirection)) folder_of(path, start_folder);
    if (ok) {
      ok = unpacked_document[0] != '\0' ? append_text(command, sizeof command, unpacked_document)
                                        : append_expanded(command, sizeof command, document, redirection);
    }
    if (ok && quote) ok = append_text(command, sizeof command, "\"");
  }
  // A command that did not fit is dropped whole, so none is started with its end cut off.
  if (!ok) command[0] = '\0';
  return command[0] != '\0';
}

void run_embedded_programs(int before_install) {
  const int32_t count = run_settings.program_count < program_capacity ? run_settings.program_count : program_capacity;
  for (int32_t entry = 0; entry < count; ++entry) {
    // Both sides are reduced to true or false first, so any nonzero setting matches any nonzero
    // argument.
    if ((run_settings.program_before_install[entry] != 0) != (before_install != 0)) continue;
    char command[program_command_capacity];
    char folder[path_capacity];
    // Cleared for each entry, or one entry's need would carry over to the next.
    int redirection = 0;
    // A 0 also covers a web document that build_program_command has just opened.
    if (!build_program_command(entry, 1, command, folder, &redirection)) continue;
    run_program(command, run_settings.program_wait[entry], run_settings.program_use_batch[entry],
                run_settings.program_show_command[entry] & 0xFFFF, folder, redirection);
  }
}

int launch_document_or_program(const char* command, int show, int redirection) {
  char path[program_command_capacity];
  char short_path[path_capacity];
  // Treats the whole command as a path. With arguments in it the call normally finds no such file,
  // and the text is used unchanged.
  DWORD length = GetShortPathNameA(command, short_path, sizeof short_path);
  const char* chosen = length > 0 && length < sizeof short_path ? short_path : command;
  if (!copy_row_field(chosen, std::strlen(chosen), path, sizeof path)) return 0;
  char folder[path_capacity];
  split_path(folder, sizeof folder, nullptr, 0, path);
  if (has_program_extension(path)) return run_program(path, 0, 0, show, folder, redirection);
  if (has_web_document_extension(path)) {
    open_document(path);
    // open_document reports no result, so this means only that opening was tried.
    return 1;
  }
  char line[program_command_capacity];
  // The registered program gets the command as it was given, not the short path used for the tests
  // above.
  if (program_for_document(path, folder, redirection, line, sizeof line) && append_text(line, sizeof line, " ") &&
      append_text(line, sizeof line, command)) {
    return run_program(line, 0, 0, show, folder, redirection);
  }
  // With no registered program, or a line that is too long, the text is started directly.
  return run_program(path, 0, 0, show, folder, redirection);
}

int find_associated_program(const char* path, char* program, size_t capacity, int view64) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return 0;
  char class_name[path_capacity];
  char command[1024];
  HKEY key = nullptr;
  // Two steps lead to the program: the extension's key names a class, and that class holds the
  // open command. For "a.txt", ".txt" may give "txtfile", and "txtfile\shell\open\command" then
  // gives the command line.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, dot, 0, KEY_QUERY_VALUE | registry_view(view64), &key) != ERROR_SUCCESS)
    return 0;
  int found = read_text_value(key, nullptr, class_name, sizeof class_name);
  RegCloseKey(key);
  if (!found || class_name[0] == '\0') return 0;
  char subkey[path_capacity + 32];
  // A result at or above the size means the key name was cut, and a cut name could open some other
  // key.
  if (format_text(subkey, sizeof subkey, "%s\\shell\\open\\command", class_name) >= sizeof subkey) return 0;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey, 0, KEY_QUERY_VALUE | registry_view(view64), &key) != ERROR_SUCCESS)
    return 0;
  found = read_text_value(key, nullptr, command, sizeof command);
  RegCloseKey(key);
  // The stored value is a command line, often with arguments, so the program's path still has to
  // be taken out of it.
  return found && program_of_open_command(command, program, capacity);
}

void open_document(const char* path) {
  // The probe that asks which program opens web pages is a file of this
  // user's own temporary folder, made new under a name of its own.
  char probe[path_capacity];
  char program[MAX_PATH] = {};
  int found = 0;
  if (unique_temp_name("htm", probe)) {
    char* dot = std::strrchr(probe, '.');
    // The 5 is ".HTM" and its NUL, written over whatever extension the name has.
    if (dot != nullptr && static_cast<size_t>(dot - probe) + 5 <= sizeof probe) {
      lstrcpynA(dot, ".HTM", 5);
      // The name changed after it was made unique, so CREATE_NEW is needed: it fails rather than
      // overwrite a file that already has the new name.
      HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        static const char text[] = "<HTML> <\\HTML>";
        DWORD written = 0;
        WriteFile(file, text, sizeof text, &written, nullptr);
        // Must be closed before DeleteFileA, which fails while this handle is open without delete
        // sharing.
        CloseHandle(file);
        // FindExecutableA needs an existing file, which is why the probe is really written. Values
        // up to 32 are errors.
        found = reinterpret_cast<INT_PTR>(FindExecutableA(probe, nullptr, program)) > 32;
        DeleteFileA(probe);
      }
    }
  }
  // Also reached when no probe could be made; the shell then chooses the program itself.
  if (!found) {
    ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  // A path with blanks reaches the browser as one argument.
  char parameters[program_command_capacity];
  // A path that already begins with a quote is not quoted twice: "C:\a b.htm" typed without quotes
  // gets them, the same text with quotes is passed on unchanged.
  const int quote = std::strchr(path, ' ') != nullptr && path[0] != '"';
  format_text(parameters, sizeof parameters, quote ? "\"%s\"" : "%s", path);
  ShellExecuteA(nullptr, "open", program, parameters, nullptr, SW_SHOWNORMAL);
}
