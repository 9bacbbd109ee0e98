// The cabinet writer: builds Microsoft Cabinet files (one cabinet or a set)
// from a description of folders and files. Used by the package builder and by
// the tests of the cabinet reader. Native code; MSZIP uses zlib's deflate.
// Data block checksums are the reader's own (cabinet::cabinet_checksum).
//
// Layout choices a reader can rely on:
// - every data block of a folder holds 32768 uncompressed bytes except the
//   folder's last one, and every LZX or Quantum frame is one data block;
// - files are listed by folder, then in the order given; each file's bytes
//   follow the previous file's in its folder;
// - in a set, a folder continued from the previous cabinet is folder 0 and
//   holds only files that started in an earlier cabinet: files that start in a
//   later cabinet go into a new folder there, so every cabinet's own files can
//   be extracted from that cabinet alone (so in a set one description folder
//   may become several cabinet folders);
// - in a cabinet, entries continued from the previous cabinet come first;
//   empty files are continued along with the file before them;
// - a data block that does not fit the rest of a cabinet is split: the first
//   part has cbUncomp 0, the second part (first block of the next cabinet)
//   carries the block's cbUncomp;
// - file offsets of continued files are offsets in the whole folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder/cabwriter/cab_file.h"

enum CabMethod : int {
  cab_method_stored = 0,
  cab_method_mszip = 1,
  cab_method_quantum = 2,
  cab_method_lzx = 3,
};

struct CabFolder {
  int method = cab_method_stored;
  int lzx_window_bits = 21;           // LZX: 15-21
  int quantum_window_bits = 21;       // Quantum: 10-21
  uint32_t e8_translation_size = 0;   // LZX: 0 = no E8 call translation
  int level = 9;                      // effort: zlib level for MSZIP (1-9); LZX and Quantum 1-9
  // Non-zero: written as typeCompress in place of the word made from method
  // and window bits (to make cabinets that name other methods or parameters;
  // the data is still compressed with `method`).
  uint16_t type_word = 0;
  // Per-folder reserve area contents; cut or padded with zeros to the
  // cabinet's per-folder reserve size.
  std::vector<uint8_t> reserve;
};

struct CabDescription {
  std::vector<CabFolder> folders;
  std::vector<CabFile> files;
};

struct CabOptions {
  uint16_t set_id = 0;
  uint16_t first_index = 0;           // iCabinet of the first cabinet made
  // Reserve areas. header_flag_reserve and the four size bytes are written
  // when any size is non-zero or `reserve_fields` is 1.
  uint16_t cabinet_reserve_size = 0;
  uint8_t folder_reserve_size = 0;
  uint8_t data_reserve_size = 0;
  int reserve_fields = 0;
  std::vector<uint8_t> cabinet_reserve;  // contents, cut or padded with zeros
  std::vector<uint8_t> data_reserve;     // contents of every data block's area
  // 0: one cabinet. Else the largest size in bytes of one cabinet of the set.
  uint32_t split_size = 0;
  int checksums = 1;                  // 0: every csum field is 0 (not checked)
  // Names of the cabinets and disks: taken from `names` / `disk_names` where
  // given, else prefix + number (first_index + 1, + 2, ...) + suffix.
  std::vector<std::string> names;
  std::vector<std::string> disk_names;
  std::string name_prefix = "cabinet";
  std::string name_suffix = ".cab";
  std::string disk_prefix = "Disk ";
  // Names written as the previous cabinet of the first cabinet (header_flag_previous);
  // empty: the first cabinet names none.
  std::string previous_name;
  std::string previous_disk;
  // How, not what: the bytes do not depend on these. Threads compressing
  // each folder side by side, and the uncompressed bytes placed so far,
  // reported now and then on the calling thread.
  int threads = 1;
  std::function<void(uint64_t done)> progress;
};

struct CabImage {
  std::string name;
  std::string disk;
  std::vector<uint8_t> bytes;
};

struct CabSet {
  std::vector<CabImage> cabinets;
  std::string error;                  // why cab_build failed
};

// Fills `buffer` with `count` bytes of entry `index` from `offset` on; 1 on
// success. Called on the calling thread.
using EntryReader = std::function<int(size_t index, uint64_t offset, uint8_t* buffer, size_t count)>;

// Where the cabinets go as they are made. The data records of the open
// cabinet are written at their offset in its data area; a run of files
// that has to be compressed anew writes its records again from where it
// began, and only the first `data_size` bytes count when the cabinet is
// closed with its head (header, folder and file entries), which goes
// before the data.
class CabinetStore {
 public:
  virtual ~CabinetStore() = default;
  // One cabinet that is not a set: the head's size, known before the data.
  virtual void expect_head(uint64_t size) { (void)size; }
  virtual int write(uint64_t at, const uint8_t* bytes, size_t count) = 0;
  virtual int close(const std::string& name, const std::string& disk, const std::vector<uint8_t>& head,
                    uint64_t data_size) = 0;
};

// Makes the cabinet (or the set) of the folders and entries into `store`,
// reading each file's bytes as its folder is compressed, so that memory
// does not grow with the files. A cabinet goes to the store as soon as it
// is full. 1 on success; 0 with `error` (bad description, split size too
// small, limits, a failed read or write).
int cab_write(const std::vector<CabFolder>& folders, const std::vector<CabFile>& entries,
              const EntryReader& read, const CabOptions& options, CabinetStore* store, std::string* error);

// Builds the cabinet (or the set). 1 with out->cabinets filled; 0 with
// out->error saying why (bad description, split size too small, limits).
int cab_build(const CabDescription& description, const CabOptions& options, CabSet* out);

// Writes every cabinet of the set into folder (which must exist) under its
// name. 1 on success, 0 when a file cannot be written.
int cab_write_files(const CabSet& set, const std::string& folder);

// MS-DOS date and time words as CFFILE stores them.
uint16_t cab_dos_date(int year, int month, int day);
uint16_t cab_dos_time(int hour, int minute, int second);

// The typeCompress word for a folder (method and window bits).
uint16_t cab_type_word(const CabFolder& folder);
