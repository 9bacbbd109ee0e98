// The uninstaller files: the uninstaller program (uninstaller_program_block)
// written to uninstaller_path, and beside it the data file: the settings
// block (uninstaller_data_block) with its paths resolved, then the lists of what this run
// registered. Win32 side; the layout rules are in uninstaller_data.h.
#pragma once

// 1 (also when create_uninstaller is clear), or 0 when one of the two files
// cannot be created; when the program fails, the data file is not written.
int write_uninstaller_files();

// The install record beside the uninstaller program (its name with ".rec"):
// what this run changed, with what the steps after it will register (COM
// servers, services, the registry list, .NET assemblies; they may run only
// after a restart), joined with the record an earlier install left. Called
// once by the post-install actions after the INI step. 1 when written (also
// when create_uninstaller is clear and nothing is written).
int write_uninstaller_record();
