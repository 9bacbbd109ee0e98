// The execution level a program's manifest asks for: "requireAdministrator"
// (the stub's own, for a per-machine package) or "asInvoker" (a per-user
// package, which needs no elevation). The builder sets it in the package's
// copy of the stub's manifest, so one stub serves both kinds. Native code.
#pragma once

#include <string>
#include <vector>

#include "builder/pe_resources.h"

constexpr char execution_level_per_user[] = "asInvoker";
constexpr char execution_level_per_machine[] = "requireAdministrator";

// The level of the manifest among `resources` (RT_MANIFEST), or "" when
// there is no manifest or it names no level.
std::string manifest_execution_level(const std::vector<Resource>& resources);

// Sets the level of the manifest among `resources`. 0 with a message when
// there is no manifest or it names no level.
int set_manifest_execution_level(std::vector<Resource>* resources, const std::string& level, std::string* error);

// The same on a whole program's bytes (the uninstaller a package carries).
int set_program_execution_level(std::vector<uint8_t>* program, const std::string& level, std::string* error);
