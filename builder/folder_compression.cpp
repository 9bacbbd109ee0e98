#include "builder/folder_compression.h"

#include "cabinet/cabinet_format.h"

std::string folder_compression_text(uint16_t type_word) {
  const unsigned method = type_word & 0x0F;
  const unsigned window = (type_word >> 8) & 0x1F;
  const unsigned level = (type_word >> 4) & 0x0F;
  const std::string type = "type " + std::to_string(method);
  switch (method) {
    case 0: return type + " stored (none)";
    case 1: return type + " MSZIP (mszip)";
    case 2:
      return type + " Quantum, level " + std::to_string(level) + ", window 2^" + std::to_string(window) + " (quantum:" +
             std::to_string(window) + ")";
    case 3: return type + " LZX, window 2^" + std::to_string(window) + " (lzx:" + std::to_string(window) + ")";
    default: return type + " (unknown method), type word " + std::to_string(type_word);
  }
}

int list_folder_compressions(const std::vector<uint8_t>& cabinet, std::vector<std::string>* lines, std::string* error) {
  lines->clear();
  const uint8_t* base = cabinet.data();
  if (cabinet.size() < cabinet_header_size || read_field(base, cab_header_signature) != cabinet_signature)
    return *error = "no cabinet header", 0;
  const uint32_t flags = read_field(base, cab_header_flags);
  size_t at = cabinet_header_size;
  uint32_t folder_reserve = 0;
  if (flags & header_flag_reserve) {
    if (cabinet.size() < at + cabinet_header_reserve_size) return *error = "the header's reserve sizes are cut off", 0;
    const uint8_t* reserve = base + at;
    folder_reserve = read_field(reserve, cab_header_reserve_folder_reserve_size);
    at += cabinet_header_reserve_size + read_field(reserve, cab_header_reserve_cabinet_reserve_size);
  }
  // The previous and next cabinet and disk names, each ended by a NUL.
  const int names = ((flags & header_flag_previous) ? 2 : 0) + ((flags & header_flag_next) ? 2 : 0);
  for (int n = 0; n < names; ++n) {
    while (at < cabinet.size() && base[at] != 0) ++at;
    if (at++ >= cabinet.size()) return *error = "the header's cabinet names are cut off", 0;
  }
  const uint32_t folders = read_field(base, cab_header_folder_count);
  for (uint32_t k = 0; k < folders; ++k, at += cabinet_folder_entry_fixed + folder_reserve) {
    if (at + cabinet_folder_entry_fixed > cabinet.size()) return *error = "the folder table is cut off", 0;
    const uint8_t* folder = base + at;
    const uint32_t blocks = read_field(folder, cab_folder_block_count);
    lines->push_back("folder " + std::to_string(k) + ": " +
                     folder_compression_text(static_cast<uint16_t>(read_field(folder, cab_folder_type_word))) + ", " +
                     std::to_string(blocks) + (blocks == 1 ? " data block" : " data blocks"));
  }
  return 1;
}
