// The rules of the two drive lists of the folder page: which kinds of drive
// each list offers and in which order, the text of a drive-choice entry and
// the free-space column. The Win32 side (ui/win32/drive_lists.h) asks the
// system about each drive. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// The kinds of drive a list may offer, as bits. A removable drive
// qualifies only with a medium whose volume label can be read.
enum DriveKind : int {
  drive_kind_none = 0,
  drive_kind_fixed = 1,      // fixed (drive choice) or non-removable (space list)
  drive_kind_removable = 2,  // removable with a labelled medium
};

// The passes over the letters A to Z, in order, each offering the kinds of
// its bits; the unused passes are drive_kind_none.
struct DrivePasses {
  int pass[2];
};

// The drop-down list: fixed drives by default; drive_kinds 1 removable
// only; 2 all removable drives, then all fixed ones; 3 or more the other
// way round.
DrivePasses drive_choice_passes(int32_t drive_kinds);

// The drive space list, one pass: non-removable drives, unless
// choose_drive_only is set; then drive_kinds 1 removable only, 3 or more
// both kinds in the order of their letters, every other value
// non-removable only.
DrivePasses drive_space_passes(int choose_drive_only, int32_t drive_kinds);

// The drop-down entry of drive `letter`: "X:\" for an empty `subfolder`,
// else "X:" joined with the subfolder by one '\'. Bounded by `capacity`
// (at least 1); returns the text's length.
size_t drive_choice_entry(char letter, const char* subfolder, char* out, size_t capacity);

// Free space in kilobytes from the cluster figures, for systems without
// the byte count (never overflows for any figures the system gives).
uint64_t free_kilobytes_of_clusters(uint32_t free_clusters, uint32_t sectors_per_cluster,
                                    uint32_t bytes_per_sector);

// The space column: the kilobytes grouped by three, then "KB"
// ("1,234,567KB"). Bounded by `capacity` (at least 1).
void drive_space_text(uint64_t kilobytes, char* out, size_t capacity);
