// Package resources written to files, and resource cabinets unpacked into the
// system temporary folder: the setup data, the .NET helper and the embedded
// programs all travel this way.
#pragma once

#include <windows.h>

#include "base/package_resources.h"
#include "base/path_text.h"

// The package resource of `type` (package_resource_name, neutral language,
// in the executable's own module), or null.
HRSRC find_package_resource(const char* type);

// A unique name in the system temporary folder with `prefix`: the system
// makes the file, which is deleted again at once so that the caller can
// create it under a name of its own. 1 or 0.
int unique_temp_name(const char* prefix, char (&out)[path_capacity]);

// Creates `path` and writes the whole package resource of `type` into it.
// 1, or 0 with nothing left behind.
int write_package_resource(const char* type, const char* path);

// Unpacks every file of the cabinet file at `cabinet_path` into the system
// temporary folder under its stored name; `last_path` receives the path of
// the last file written. A stored name that could reach outside the
// temporary folder (absolute, a drive, "..") makes the whole unpacking
// fail. Shows nothing. 1 or 0.
int extract_resource_cabinet(const char* cabinet_path, char (&last_path)[path_capacity]);
