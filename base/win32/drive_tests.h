// Drive tests shared by the payload, volume, replacement and folder-browsing
// code. The first four look only at the first character of `path`, taken as
// a drive letter ("X:\"); the network test takes the whole path.
#pragma once

int drive_is_removable_or_cdrom(const char* path);
int drive_is_removable(const char* path);
int drive_is_fixed(const char* path);

// 1 unless the drive is removable or a CD-ROM without a medium: its root is
// queried with the system's critical-error boxes suppressed.
int drive_is_ready(const char* path);

// 1 when the path converts to a universal (UNC) name starting with "\\".
int is_network_path(const char* path);
