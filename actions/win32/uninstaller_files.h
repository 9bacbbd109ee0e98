// The uninstaller files: the uninstaller program (data block 6) written to
// uninstaller_path, and beside it the data file: the settings block (data
// block 7) with its paths resolved, then the lists of what this run
// registered. Win32 side; the layout rules are in uninstaller_data.h.
#pragma once

// 1 (also when create_uninstaller is clear), or 0 when one of the two files
// cannot be created; when the program fails, the data file is not written.
int write_uninstaller_files();
