// Reading a package description (JSON, see docs/package-format.md) into a
// PackageModel. Every error names where it is (the line and column of a
// syntax error, or the JSON path of a field) and why. Native code.
#pragma once

#include <string>

#include "builder/package_model.h"

// `text` is the description, `base_folder` the folder that relative paths in
// it start from. 1 on success; 0 with `error` set.
int read_package_description(const std::string& text, const std::string& base_folder, PackageModel* model,
                             std::string* error);

// Converts UTF-8 to the package's 8-bit code page: "cp1252" (the default) or
// "latin1" (code points U+0000-U+00FF become the byte of the same value, so
// any byte can be written). 0 with `error` set for a character without a code.
int utf8_to_ansi(const std::string& utf8, const std::string& encoding, std::string* out, std::string* error);
