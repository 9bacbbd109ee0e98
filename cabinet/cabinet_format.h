// The Microsoft Cabinet format as the reader, the writer and pendrel-cab know
// it: the fixed part of each record (CFHEADER, the reserve sizes that follow
// it, CFFOLDER, CFFILE, CFDATA), defined once in PENDREL_CABINET_LAYOUT below,
// with the record sizes derived from it, and the format's flags, marks and
// limits. Portable: no Windows header.
#pragma once

#include <cstdint>

#include "cabinet/byte_order.h"

enum CabinetRecord : uint8_t {
  cab_header,          // CFHEADER
  cab_header_reserve,  // cbCFHeader, cbCFFolder, cbCFData (with header_flag_reserve)
  cab_folder,          // CFFOLDER without its reserve area
  cab_file,            // CFFILE without its name
  cab_data,            // CFDATA without its reserve area and data
};

// Every field: X(record, field, offset in the record, size in bytes).
#define PENDREL_CABINET_LAYOUT(X)                  \
  X(header, signature, 0, 4)                       \
  X(header, reserved1, 4, 4)                       \
  X(header, cabinet_size, 8, 4)                    \
  X(header, reserved2, 12, 4)                      \
  X(header, files_offset, 16, 4)                   \
  X(header, reserved3, 20, 4)                      \
  X(header, version, 24, 2)                        \
  X(header, folder_count, 26, 2)                   \
  X(header, file_count, 28, 2)                     \
  X(header, flags, 30, 2)                          \
  X(header, set_id, 32, 2)                         \
  X(header, cabinet_index, 34, 2)                  \
  X(header_reserve, cabinet_reserve_size, 0, 2)    \
  X(header_reserve, folder_reserve_size, 2, 1)     \
  X(header_reserve, data_reserve_size, 3, 1)       \
  X(folder, data_offset, 0, 4)                     \
  X(folder, block_count, 4, 2)                     \
  X(folder, type_word, 6, 2)                       \
  X(file, size, 0, 4)                              \
  X(file, folder_offset, 4, 4)                     \
  X(file, folder, 8, 2)                            \
  X(file, date, 10, 2)                             \
  X(file, time, 12, 2)                             \
  X(file, attributes, 14, 2)                       \
  X(data, checksum, 0, 4)                          \
  X(data, compressed_size, 4, 2)                   \
  X(data, uncompressed_size, 6, 2)

struct CabinetField {
  CabinetRecord record;
  uint32_t offset;
  uint32_t size;  // 1, 2 or 4 bytes, little-endian
};

// cab_header_version, cab_file_date, ...: each field by name.
#define PENDREL_CABINET_FIELD(record, field, offset, size) \
  inline constexpr CabinetField cab_##record##_##field{cab_##record, offset, size};
PENDREL_CABINET_LAYOUT(PENDREL_CABINET_FIELD)
#undef PENDREL_CABINET_FIELD

#define PENDREL_CABINET_ENTRY(record, field, offset, size) cab_##record##_##field,
inline constexpr CabinetField cabinet_fields[] = {PENDREL_CABINET_LAYOUT(PENDREL_CABINET_ENTRY)};
#undef PENDREL_CABINET_ENTRY

// The size of a record's fixed part; 0 when its fields do not follow each
// other without gap from offset 0 (the checks below rule that out).
constexpr uint32_t cabinet_record_size(CabinetRecord record) {
  uint32_t end = 0;
  for (const CabinetField& f : cabinet_fields) {
    if (f.record != record) continue;
    if (f.offset != end || (f.size != 1 && f.size != 2 && f.size != 4)) return 0;
    end += f.size;
  }
  return end;
}

inline constexpr uint32_t cabinet_header_size = cabinet_record_size(cab_header);
inline constexpr uint32_t cabinet_header_reserve_size = cabinet_record_size(cab_header_reserve);
inline constexpr uint32_t cabinet_folder_entry_fixed = cabinet_record_size(cab_folder);
inline constexpr uint32_t cabinet_file_entry_fixed = cabinet_record_size(cab_file);
inline constexpr uint32_t cabinet_data_header_fixed = cabinet_record_size(cab_data);
static_assert(cabinet_header_size == 36 && cabinet_header_reserve_size == 4 && cabinet_folder_entry_fixed == 8 &&
              cabinet_file_entry_fixed == 16 && cabinet_data_header_fixed == 8);

// Always inlined: each call names a constant field and comes down to one load.
[[gnu::always_inline]] inline uint32_t read_field(const uint8_t* record, CabinetField f) {
  const uint8_t* p = record + f.offset;
  return f.size == 4 ? read_le32(p) : f.size == 2 ? read_le16(p) : p[0];
}

[[gnu::always_inline]] inline void write_field(uint8_t* record, CabinetField f, uint32_t value) {
  uint8_t* p = record + f.offset;
  if (f.size == 4) {
    write_le32(p, value);
  } else if (f.size == 2) {
    write_le16(p, static_cast<uint16_t>(value));
  } else {
    p[0] = static_cast<uint8_t>(value);
  }
}

inline constexpr char cabinet_signature_text[] = "MSCF";
constexpr uint32_t cabinet_signature = 0x4643534D;  // cabinet_signature_text read as a little-endian word
constexpr uint16_t cabinet_version = 0x0103;

// CFHEADER flags.
constexpr uint16_t header_flag_previous = 0x0001;  // previous cabinet and disk names follow
constexpr uint16_t header_flag_next = 0x0002;      // next cabinet and disk names follow
constexpr uint16_t header_flag_reserve = 0x0004;   // the reserve sizes follow

// CFFILE iFolder values of files that cross a cabinet boundary.
constexpr uint16_t folder_continued_from_previous = 0xFFFD;
constexpr uint16_t folder_continued_to_next = 0xFFFE;
constexpr uint16_t folder_continued_both = 0xFFFF;

// CFFILE attribute bits.
constexpr uint16_t file_attribute_read_only = 0x01;
constexpr uint16_t file_attribute_archive = 0x20;
constexpr uint16_t file_attribute_run = 0x40;  // run the file after extraction

// Limits.
constexpr uint32_t cabinet_max_text = 255;  // a file name, cabinet or disk name, without its NUL
constexpr uint32_t cabinet_text_size = cabinet_max_text + 1;
constexpr uint32_t cabinet_max_block = 32768;       // uncompressed bytes of one data block
constexpr uint32_t cabinet_max_folder_size = 0x7FFF8000;  // uncompressed bytes of one folder
constexpr uint32_t cabinet_max_folders = 0xFFFC;    // folder indexes below the continuation marks
constexpr uint32_t cabinet_max_files = 0xFFFF;
constexpr uint32_t cabinet_max_blocks = 0xFFFF;     // data blocks of one folder in one cabinet
