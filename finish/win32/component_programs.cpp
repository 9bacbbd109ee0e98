// The component menu's programs: the records the Choose Setup page lists,
// and the start of the chosen ones.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "actions/row_text.h"
#include "actions/win32/run_program.h"
#include "base/package_resources.h"
#include "base/text_format.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "base/win32/resource_cabinet.h"
#include "base/win32/run_state.h"
#include "finish/win32/program_launch.h"

namespace {

// The component's string of a component block, or null when the block
// has none for it.
const char* component_text(DataBlockIndex index, int32_t number) {
  // Also guards the block lookup against a number the package has no component for.
  if (number < 0 || number >= run_settings.component_count) return nullptr;
  const LoadedDataBlock& block = data_blocks[index];
  const DataBlockView view{block.data, block.length};
  const char* text = block_string(&view, number);
  return text[0] != '\0' ? text : nullptr;
}

// A component path text: a leading folder token becomes its folder and
// the text after the first '\', anything else stays.
int expand_component_path(const TextSpan& span, char (&out)[path_capacity], int* redirection) {
  char text[path_capacity];
  // The span has no NUL of its own, so it is copied before it is used as a text.
  if (!copy_row_field(span.text, span.length, text, sizeof text)) return 0;
  if (text[0] != '<') return copy_row_field(text, std::strlen(text), out, sizeof out);
  return resolve_path(text, out, redirection);
}

// An embedded file's path before it is unpacked: the run's folder and the
// text's file name.
int embedded_component_path(const TextSpan& span, char (&out)[path_capacity]) {
  char text[path_capacity];
  char name[path_capacity];
  if (!copy_row_field(span.text, span.length, text, sizeof text)) return 0;
  split_path(nullptr, 0, name, sizeof name, text);
  // The 2 stands for the '\' that may be added between folder and name, and for the NUL.
  if (std::strlen(run_temp_folder) + std::strlen(name) + 2 >= sizeof out) return 0;
  lstrcpynA(out, run_temp_folder, sizeof out);
  append_path(out, name);
  return 1;
}

// An empty span gives an empty path with the flag at 0, even in an embedded block, so
// run_component does not try to unpack it.
int component_file(const TextSpan& span, int embedded, char (&out)[path_capacity], int32_t* flag, int* redirection) {
  out[0] = '\0';
  *flag = 0;
  if (span.length == 0) return 1;
  if (embedded) {
    *flag = 1;
    return embedded_component_path(span, out);
  }
  return expand_component_path(span, out, redirection);
}

// The resource of prefix + number written at `path`, unpacked, and `path`
// then naming the unpacked file.
int unpack_component_file(const char* prefix, int32_t number, char (&path)[path_capacity]) {
  // A separate buffer, because `path` is still the input while the file is being unpacked.
  char unpacked[path_capacity];
  if (!unpack_embedded_file(prefix, number, path, unpacked)) return 0;
  lstrcpynA(path, unpacked, sizeof path);
  return 1;
}

// A bare file name is the installed file of that name, when there is one.
void resolve_installed(char (&path)[path_capacity], int32_t* redirection) {
  if (path[0] == '\0' || std::strchr(path, ':') != nullptr || std::strchr(path, '\\') != nullptr) return;
  char resolved[path_capacity];
  int flag = 0;
  if (resolve_path(path, resolved, &flag)) lstrcpynA(path, resolved, sizeof path);
  // The flag is only ever raised here. Program and data file share it, so resolving the second
  // must not clear what the first one set.
  if (flag) *redirection = 1;
}

// Unpacks what is embedded, then reads the options, then settles which program opens the data
// file. The result is 0 when unpacking fails, the options are malformed or the command is too
// long. What run_program or open_document reports is not looked at, so a program that fails to
// start does not count as an error here.
int run_component(ComponentRecord* record) {
  if (record->program_embedded && record->program_path[0] != '\0' &&
      !unpack_component_file(component_program_prefix, record->component_number, record->program_path)) {
    return 0;
  }
  if (record->data_embedded && record->data_path[0] != '\0' &&
      !unpack_component_file(component_data_prefix, record->component_number, record->data_path)) {
    return 0;
  }
  ComponentOptions options;
  if (!parse_component_options(record->options, &options)) return 0;
  // Done after unpacking, when the paths name the unpacked files; one with a ':' or '\' in it is
  // left as it is.
  resolve_installed(record->program_path, &record->redirection);
  resolve_installed(record->data_path, &record->redirection);

  char command[program_command_capacity];
  char folder[path_capacity] = {};
  const char* program = record->program_path;
  char found[path_capacity];
  // Without a program the data file decides: web documents are opened directly, others go to the
  // program associated with them.
  if (program[0] == '\0') {
    const char* data = record->data_path;
    // Neither program nor data file: there is nothing to start, which counts as success.
    if (data[0] == '\0') return 1;
    split_path(folder, sizeof folder, nullptr, 0, data);
    if (has_web_document_extension(data)) {
      open_document(data);
      return 1;
    }
    char shell_found[MAX_PATH] = {};
    // Three attempts in order: the associated program, then FindExecutableA, whose results above
    // 32 mean success, and last the data file itself as the command.
    if (find_associated_program(data, found, sizeof found, record->redirection)) {
      program = found;
    } else if (reinterpret_cast<INT_PTR>(FindExecutableA(data, folder[0] != '\0' ? folder : nullptr, shell_found)) >
               32) {
      lstrcpynA(found, shell_found, sizeof found);
      program = found;
    } else {
      run_program(data, options.wait, options.batch, options.show, folder, record->redirection);
      return 1;
    }
  } else {
    // The start folder is the program's own here, but the data file's folder in the branch above.
    split_path(folder, sizeof folder, nullptr, 0, program);
  }
  // A program found through the data file always has that file in its command, so the options'
  // arguments are added too. A component with a program alone runs without them.
  if (!component_command(program, record->data_path, options.arguments, command, sizeof command)) return 0;
  run_program(command, options.wait, options.batch, options.show, folder, record->redirection);
  return 1;
}

}  // namespace

// Fills one record from the icon and program blocks; both must have a text for the number,
// otherwise the result is 0 with the record partly filled. The icon is unpacked at once, while an
// embedded program or data file only gets its future path and is unpacked by run_component, so
// components that are not chosen cost nothing.
int read_component_record(ComponentRecord* record, int32_t number) {
  record->component_number = number;
  record->redirection = 0;
  int redirection = 0;
  const char* icon_text = component_text(component_icon_block, number);
  const char* program_text = component_text(component_program_block, number);
  TextSpan icon_marker, icon, program_marker, program, data, options;
  if (icon_text == nullptr || program_text == nullptr || !split_component_icon(icon_text, &icon_marker, &icon) ||
      !split_component_program(program_text, &program_marker, &program, &data, &options)) {
    return 0;
  }
  record->icon_embedded = 0;
  record->icon_path[0] = '\0';
  // Any text before the first bar marks the icon as embedded; the marker's content is not
  // examined.
  if (icon_marker.length != 0) {
    if (!embedded_component_path(icon, record->icon_path) ||
        !unpack_component_file(component_icon_prefix, number, record->icon_path)) {
      return 0;
    }
    record->icon_embedded = 1;
  } else if (icon.length != 0 && !expand_component_path(icon, record->icon_path, &redirection)) {
    return 0;
  }

  // One marker speaks for both program and data file, so they are either both embedded or both
  // paths.
  const int embedded = program_marker.length != 0;
  if (!component_file(program, embedded, record->program_path, &record->program_embedded, &redirection) ||
      !component_file(data, embedded, record->data_path, &record->data_embedded, &redirection) ||
      !copy_row_field(options.text, options.length, record->options, sizeof record->options)) {
    return 0;
  }
  // Gathered over the icon, program and data paths, and stored only when all of them were read.
  record->redirection = redirection;
  return 1;
}

int run_component_programs() {
  for (int32_t i = 0; i < chosen_components.count; ++i)
    if (chosen_components.records != nullptr && !run_component(&chosen_components.records[i])) return 0;
  return 1;
}
