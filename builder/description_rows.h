// The lists of a package description: structured rows written in the row
// formats the stub reads (file list, registry, shortcuts and pins, COM
// servers, services, carry-over and delete items, INI entries, .NET
// assemblies, Path folders, volume file lists), or given as raw text.
// Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

// A field of a structured row: no separator of the list may appear in it.
std::string row_field(Reader* r, const json& row, const char* key, const std::string& path, const char* separators,
                      const std::string& fallback = "");
// `on` or `off` for a true/false field; `off` when it is absent.
std::string flag_field(const json& row, const char* key, const std::string& path, const char* on, const char* off);

// The "lists" section.
void read_lists(Reader* r, const json& j, const std::string& path);

}  // namespace description
