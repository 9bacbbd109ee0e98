// .NET assemblies of the installed files: the Framework tools and the
// assembly-cache helper started for each entry of the .NET list. Win32 side.
#pragma once

// Walks a copy of dotnet_list and starts the tools of each entry, hidden,
// without waiting. 1 after the whole list; 0 when the list is empty, an
// entry lacks a field, or no usable Framework was found for an entry (the
// rest of the list is then not processed).
int register_net_assemblies();

// The Framework version folder for 32-bit or 64-bit assemblies: the first
// of v2.0.50727, v1.1.4322, v1.0.3705 below "InstallRoot" that holds
// "regasm.exe". 1 with the folder, or 0.
int find_framework_folder(int view64, char* out, unsigned capacity);
