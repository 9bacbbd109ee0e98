// The uninstaller files: the uninstaller program (uninstaller_program_block)
// written to uninstaller_path, and beside it the data file: the settings
// block (uninstaller_data_block) with its paths resolved, then the lists of what this run
// registered. Win32 side; the layout rules are in uninstaller_data.h.
#pragma once

// 1 (also when create_uninstaller is clear), or 0 when one of the two files
// cannot be created; when the program fails, the data file is not written.
int write_uninstaller_files();
