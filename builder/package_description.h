// Reading a package description (JSON, see docs/package-format.md) into a
// PackageModel. Every error names where it is (the line and column of a
// syntax error, or the JSON path of a field) and why. Native code.
//
// The reading is split by part: description_json (values with their JSON
// path, errors), description_settings, description_entries (strings,
// messages, programs, pages), description_rows (the lists and their row
// formats), description_blocks (data blocks, icon, uninstaller,
// components), description_payload (payload, extra resources), and
// text_conversion (code page, hexadecimal numbers and bytes).
#pragma once

#include <string>
#include <vector>

#include "builder/package_model.h"
#include "builder/text_conversion.h"

// `text` is the description, `base_folder` the folder that relative paths in
// it start from. 1 on success; 0 with `error` set. `warnings` (may be null)
// gets "path: reason" for what packs but may not be what the author meant.
int read_package_description(const std::string& text, const std::string& base_folder, PackageModel* model,
                             std::string* error, std::vector<std::string>* warnings = nullptr);
