/*
 * Chooses which kinds of drive each list offers and formats the texts shown for them. The pass
 * functions only return bit sets for a caller to apply to the drive letters, so the order of the
 * passes decides the order of the entries.
 */
#include "ui/drive_lists.h"

#include "base/number_text.h"
#include "base/text_format.h"

DrivePasses drive_choice_passes(int32_t drive_kinds) {
  if (drive_kinds == 1) return {{drive_kind_removable, drive_kind_none}};
  if (drive_kinds == 2) return {{drive_kind_removable, drive_kind_fixed}};
  if (drive_kinds >= 3) return {{drive_kind_fixed, drive_kind_removable}};
  return {{drive_kind_fixed, drive_kind_none}};
}

DrivePasses drive_space_passes(int choose_drive_only, int32_t drive_kinds) {
  // Value 2 has no case here and falls through to fixed drives. Two bits in one pass mix both
  // kinds in letter order, where two passes would group them.
  if (choose_drive_only != 0) {
    if (drive_kinds == 1) return {{drive_kind_removable, drive_kind_none}};
    if (drive_kinds >= 3) return {{drive_kind_fixed | drive_kind_removable, drive_kind_none}};
  }
  return {{drive_kind_fixed, drive_kind_none}};
}

size_t drive_choice_entry(char letter, const char* subfolder, char* out, size_t capacity) {
  const char* rest = subfolder != nullptr ? subfolder : "";
  while (*rest == '\\') ++rest;  // one '\' between the drive and the subfolder
  size_t length = format_text(out, capacity, "%c:\\%s", letter, rest);
  // A reported length that does not fit is cut to what the buffer can hold; a capacity of 0 would
  // wrap around here.
  return length < capacity ? length : capacity - 1;
}

uint64_t free_kilobytes_of_clusters(uint32_t free_clusters, uint32_t sectors_per_cluster,
                                    uint32_t bytes_per_sector) {
  // Whole kilobytes of each cluster, then the remainders together, so that
  // the product of the three figures is never formed in full.
  const uint64_t cluster_bytes = uint64_t{sectors_per_cluster} * bytes_per_sector;
  // For 5 clusters of 1536 bytes this gives 5 * 1 + 5 * 512 / 1024 = 7; dividing each cluster's
  // remainder alone would lose the last 2.
  return free_clusters * (cluster_bytes / 1024) + free_clusters * (cluster_bytes % 1024) / 1024;
}

void drive_space_text(uint64_t kilobytes, char* out, size_t capacity) {
  format_text(out, capacity, "%sKB", format_number(static_cast<double>(kilobytes), 0));
}
