// Helpers for tests that need cabinets on disk: a fresh temporary folder, a
// cabinet set written into it, and clean-up.
#pragma once

#include <string>

#include "builder/cabwriter/cab_writer.h"

// A new empty folder under the system temporary folder, its name starting
// with tag; "" when it cannot be made.
std::string cab_make_temp_folder(const std::string& tag);

// Removes the folder and everything in it. 1 on success.
int cab_remove_folder(const std::string& folder);

// Builds the set and writes its cabinets into a new temporary folder.
// 1 with *folder and *set filled; 0 with set->error saying why (the folder
// is removed again on failure).
int cab_write_set_to_temp(const CabDescription& description, const CabOptions& options,
                          const std::string& tag, std::string* folder, CabSet* set);
