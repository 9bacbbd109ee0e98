// The setup data loader: unpacks the executable's setup data resource
// (setup_data_resource) into the system temporary folder, reads the setup data file
// into the run's memory (data blocks, settings record, string table) and
// releases it at the end of the run. Win32 side; the file's layout and the
// string-table walk are in base/setup_data.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/path_text.h"

// Writes resource setup_data_resource of the executable to a ".dat"
// file in the system temporary folder and unpacks it there. 1 with `path`
// holding the unpacked setup data file, or 0.
int extract_setup_data(char (&path)[path_capacity]);

// Reads the setup data file: the present data blocks into locked movable
// global memory (data_blocks; the two skipped blocks left out, icon_block
// made into app_icon), the settings record into run_settings, the string
// table into locked global memory (string_table_memory) parsed into
// run_strings and message_table. 0 when the file cannot be read, a block runs past its end, the record is short
// or no string table follows; memory taken before a failure stays for
// release_setup_data.
int load_setup_data(const char* path);

// The application icon: made from the icon block by load_setup_data, or
// null (the window creation then takes the executable's icon 102).
// Destroyed by the clean-up (destroy_app_icon).
extern HICON app_icon;

// The icon of an icon block (see base/icon_block.h), or null.
HICON make_block_icon(const uint8_t* block, uint32_t length);

// Unlocks and frees the data blocks and the string table and forgets them
// (run_strings is cleared: its slots pointed into the table). The icon is
// the clean-up's own later step (destroy_app_icon).
void release_setup_data();
void destroy_app_icon();
