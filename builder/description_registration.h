// The uninstaller's entry in the system's list of installed programs (the
// Add/Remove Programs key), written as rows of the package's registry list
// from a few named fields, and the search that finds the product's earlier
// installation through that key. Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

// The key every product's entry goes below.
extern const char* const uninstall_key_parent;

// The root of the entry: the machine's list, or the user's for a per-user
// package.
const char* registration_root(const PackageModel& model);

// "uninstaller"/"registration": the entry's rows, the default settings block
// of the builder's own uninstaller, and the default previous-installation
// search. `uninstaller` is the "uninstaller" object, `path` its JSON path.
void read_registration(Reader* r, const json& uninstaller, const std::string& path);

}  // namespace description
