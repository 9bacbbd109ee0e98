// Program launching: the commands of the program entries, the finish
// program, documents opened with their registered program, and the
// component programs of the component menu. Win32 side; the text rules are
// in launch_rules.h, the start itself is run_program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/component_record.h"
#include "base/path_text.h"
#include "finish/launch_rules.h"

// A program or document text as a path: a leading folder token becomes its
// folder plus the text after the first '\'; a bare file name becomes the
// path the install loop gave the file of that name; anything else stays as
// it is. *redirection is set to 1 when the folder is the 64-bit system
// folder. 1, or 0 when the result does not fit.
int resolve_path(const char* text, char (&out)[path_capacity], int* redirection);

// The file carried as resource prefix + number: the resource is written
// as the cabinet file `cabinet`, unpacked into the temporary folder and
// the cabinet file deleted. 1 with the unpacked file's path in `unpacked`.
int unpack_embedded_file(const char* prefix, int number, const char* cabinet, char (&unpacked)[path_capacity]);

// The command of program entry `entry`, or 0 when its conditions fail or
// nothing can be built. Embedded files are unpacked from their resources
// first. With `launch` set a web document is opened here and no command
// is returned; without it its path is the command (for the continuation
// run). *redirection is set when a resolved path needs redirection off.
int build_program_command(int entry, int launch, char (&command)[program_command_capacity],
                          char (&start_folder)[path_capacity], int* redirection);

// Starts the program entries with program_before_install set (1, before
// the installation) or clear (0, at the finish step).
void run_embedded_programs(int before_install);

// Starts a finished command line (the finish program): a program directly,
// a web document in the browser, anything else with its registered
// program. 1 when something was started.
int launch_document_or_program(const char* command, int show, int redirection);

// Opens a document or web address with the program registered for ".htm"
// files, else with the shell.
void open_document(const char* path);

// The program registered to open `path` by its extension (HKEY_CLASSES_ROOT,
// the 64-bit view with `view64`). 1 with the program's path in `program`.
int find_associated_program(const char* path, char* program, size_t capacity, int view64);

// Fills `record` for component `number` from the component blocks; an
// embedded icon is unpacked now, embedded programs and data files only
// get their path (run_component_programs unpacks them). 1, or 0 when a
// block lacks the component's text or its bars, or the icon cannot be
// unpacked.
int read_component_record(ComponentRecord* record, int32_t number);

// Starts the chosen components (the run state's chosen_components). 1, or
// 0 when an embedded file cannot be unpacked or an option is too long.
int run_component_programs();
