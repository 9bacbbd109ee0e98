// The install record: what an install changed on the system, entry by
// entry, so that the uninstaller takes away exactly that and a cancelled
// install can be undone. It is kept in a file of its own beside the
// uninstaller's data file (the program's name with the extension "rec").
// Portable: the stub records and writes, the uninstaller reads.
//
// File layout, all numbers little-endian:
//   "PDRC"            4 bytes
//   version           u32, record_format_version
//   entry count       u32
//   entries           each: kind u8, view u8, flags u16, number u32, aux u32,
//                     then the kind's texts, each u32 length + bytes (no NUL)
//   checksum          u32, CRC-32 (IEEE) of every byte before it
// Texts are the system's ANSI code page; paths of any length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_buffer.h"

constexpr uint32_t record_format_version = 1;
constexpr size_t record_header_size = 12;
constexpr size_t record_entry_head_size = 12;
constexpr size_t record_max_texts = 4;
// A text longer than this marks a damaged record (paths are at most 32,767
// UTF-16 units; their ANSI form at most twice that).
constexpr uint32_t record_max_text_length = 1u << 20;

// Kinds, in the order an install makes them; texts (fields t0..t3), number
// and aux as noted.
enum RecordKind : uint8_t {
  entry_text = 1,             // number: RecordTextSlot; t0: the text
  entry_folder = 2,           // t0: a folder the install made (it was missing)
  entry_file = 3,             // t0: installed path; t1: its backup copy ("" none); flags
  entry_shared_count = 4,     // t0: SharedDLLs value name; number: times raised
  entry_font = 5,             // t0: font file added to the font table
  entry_com_server = 6,       // t0: server path (DLL, OCX or program)
  entry_service = 7,          // t0: service name
  entry_assembly = 8,         // t0: assembly path; t1: the cache helper kept for the uninstall ("" none);
                              // t2: cache name; number: flags
  entry_registry_key = 9,     // number: RegistryRoot; t0: subkey the install created
  entry_registry_value = 10,  // number: RegistryRoot; t0: subkey; t1: name; flags; aux: old type; t2: old data
  entry_shortcut = 11,        // t0: .lnk path
  entry_internet_shortcut = 12,  // t0: .url path
  entry_ini_entry = 13,       // t0: file; t1: section; t2: key; t3: old value; flags
  entry_path_entry = 14,      // t0: the folder text added to the system Path
  entry_running_program = 15,  // t0: file name of the product's program, ended before the uninstall
  entry_pin = 16,             // t0: the pinned file; number: SHELL32 string naming the verb that unpins it
  entry_kind_end
};

// Texts the uninstaller shows.
enum RecordTextSlot : uint32_t {
  record_text_product_name = 1,
  record_text_message_title = 2,  // the title the package gives its messages
  record_text_install_folder = 3,  // where a killed run's list of files kept aside is
};

// Entry flags.
constexpr uint16_t record_existed = 0x0001;  // file, registry value, INI entry: it was there before

// view: 1 when the entry was made in the 64-bit view (registry view, or
// file-system redirection off under WOW64), else 0.
struct RecordEntry {
  uint8_t kind;
  uint8_t view;
  uint16_t flags;
  uint32_t number;
  uint32_t aux;
  const char* text[record_max_texts];  // not NUL-terminated when read; use length
  uint32_t length[record_max_texts];
};

// How many texts entries of `kind` carry; 0 for an unknown kind.
int record_text_count(uint8_t kind);

// One entry appended to `entries` in the file's entry form (texts beyond
// the kind's count are ignored; a null text is empty). 0 when the buffer
// could not grow.
int record_encode_entry(ByteBuffer* entries, const RecordEntry& entry);

enum RecordStatus {
  record_ok = 0,
  record_truncated,     // shorter than its header or its entries say
  record_not_a_record,  // no "PDRC"
  record_unknown_version,
  record_damaged,  // checksum mismatch, unknown kind, text too long, bytes after the last entry
};

// A record checked whole: entries and count point into the caller's bytes.
struct RecordView {
  const uint8_t* entries;
  size_t size;
  uint32_t count;
};

// Checks every byte of `data` (header, each entry, checksum) before
// anything is taken from it.
RecordStatus record_check(const uint8_t* data, size_t size, RecordView* out);

// Walks a checked record's (or encoded entries') bytes: 1 and the entry,
// 0 at the end or at a malformed entry.
struct RecordCursor {
  const uint8_t* at;
  const uint8_t* end;
};
int record_next(RecordCursor* cursor, RecordEntry* entry);

// The whole file for `entries` (encoded entries, `count` of them):
// header, entries, checksum. 0 when `out` could not grow.
int record_build(ByteBuffer* out, const uint8_t* entries, size_t size, uint32_t count);

// Two entries name the same thing (kind, view and key texts; paths and
// names without regard to case): the union keeps one.
bool record_same_target(const RecordEntry& a, const RecordEntry& b);

// The union of an earlier record's entries and this run's: the earlier
// entries in their order (an earlier text replaced by this run's, shared
// counts added up), then this run's entries that name nothing earlier,
// each once. Written as a whole file into `out`; 0 when it could not grow.
// `earlier` may be null (no record, or one that did not check).
int record_union(const RecordView* earlier, const uint8_t* entries, size_t size, uint32_t count, ByteBuffer* out);

// CRC-32 (IEEE 802.3, as zip uses) of `size` bytes, continued from `crc`
// (0 to start).
uint32_t record_crc32(uint32_t crc, const uint8_t* data, size_t size);

// The text of a status, for messages and the log.
const char* record_status_text(RecordStatus status);
