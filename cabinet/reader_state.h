// The cabinet reader's state and the internal steps shared by its source
// files (opening cabinets, walking folders and data blocks). Only the
// reader's own files include this header.
//
// Internal steps return 0 on success or a CabinetErrorCode; the public calls
// record that code in the caller's CabinetError once, at the end, so that a
// failed attempt that is retried (a next cabinet asked for again) leaves the
// record untouched when a later attempt succeeds.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_format.h"
#include "cabinet/cabinet_reader.h"
#include "cabinet/codec.h"

constexpr uint16_t cabinet_no_folder = 0xFFFF;        // current folder: none
constexpr uint16_t cabinet_size_unknown = 0xFFFF;     // reserve sizes before the first cabinet
constexpr uint16_t cabinet_no_codec = 15;             // compression type: no codec yet
constexpr uint32_t cabinet_stored_input_size = cabinet_max_block;

// The fields of the 36-byte CFHEADER the reader keeps.
struct CabinetHeaderCopy {
  uint32_t cabinet_size;   // cbCabinet
  uint32_t files_offset;   // coffFiles
  uint16_t version;
  uint16_t folder_count;
  uint16_t file_count;
  uint16_t flags;
  uint16_t set_id;
  uint16_t cabinet_index;
};

// The fixed part of the current CFFILE entry.
struct CabinetFileEntry {
  uint32_t size;            // cbFile
  uint32_t folder_offset;   // uoffFolderStart
  uint16_t folder;          // iFolder
  uint16_t date;
  uint16_t time;
  uint16_t attributes;
};

struct CabinetReader {
  CabinetCallbacks callbacks;
  CabinetError* error;

  // Set for the duration of copy.
  CabinetNotify notify;
  CabinetDataHook hook;
  void* context;

  int entry_handle;   // walks the header and the file entries
  int data_handle;    // reads folder entries and data blocks
  int target_handle;  // the file being written, -1 when none

  CabinetHeaderCopy header;
  uint16_t version_read;  // detail for unknown_version

  // Reserve sizes: fixed by the first cabinet the reader opens.
  uint16_t cabinet_reserve_size;
  uint16_t folder_entry_size;  // 8 + per-folder reserve
  uint16_t data_header_size;   // 8 + per-data reserve
  uint8_t* cabinet_reserve;
  uint8_t* folder_entry;
  uint8_t* data_header;

  char previous_cabinet[cabinet_text_size];
  char previous_disk[cabinet_text_size];
  char next_cabinet[cabinet_text_size];
  char next_disk[cabinet_text_size];
  char file_name[cabinet_text_size];
  char path[cabinet_text_size];       // the cabinet folder; cabinet_needed may rewrite it
  char full_path[cabinet_text_size];  // path + name of the cabinet being opened
  // The next cabinet asked for while moving on: kept apart because a failed
  // attempt overwrites the texts above with whatever the wrong file held.
  char wanted_cabinet[cabinet_text_size];
  char wanted_disk[cabinet_text_size];

  // Where the reader is at work, for the error record: the offset of the
  // structure being read, the folder and the file entry (-1: none).
  int32_t place_offset;
  int32_t place_folder;
  int32_t place_entry;
  uint32_t entry_position;  // offset of the next file entry on the entry handle
  uint32_t data_position;   // offset of the next data block on the data handle
  int32_t entries_read;     // file entries read from the current cabinet

  int32_t first_folder_position;
  CabinetFileEntry file;
  uint16_t entries_left;
  uint16_t skipped_continued;  // skipped files that continue into the next cabinet
  int continuation_mode;

  uint16_t current_folder;
  uint16_t blocks_left;        // data blocks left in this cabinet's part of the folder
  uint64_t block_offset;       // folder offset of the current block's first byte
  uint32_t block_size;         // bytes of the current block in the output buffer
  uint32_t held;               // bytes of the block being read, in the input buffer
  // Decoding work of one copy: a folder may be decoded again from its start
  // for a file that lies behind the current position, and a hostile cabinet
  // could ask for that at every entry. The bytes decoded may reach a fixed
  // allowance plus a multiple of the sizes of the entries walked; beyond that
  // the cabinet counts as damaged.
  uint64_t decoded_bytes;
  uint64_t entry_bytes;        // sizes of the file entries read so far

  uint16_t compression_type;   // the folder's type word, cabinet_no_codec when none
  const CodecOps* codec_ops;   // null for stored
  void* codec;
  uint8_t* input;
  uint32_t input_size;
  uint8_t* output;
  uint32_t output_size;

  CabinetNotification notification;
};

namespace cabinet_internal {

// The caller's callbacks, each handed the caller's context.
inline void* reader_alloc(CabinetReader* r, uint32_t bytes) { return r->callbacks.alloc(r->callbacks.context, bytes); }
inline void reader_free(CabinetReader* r, void* block) { r->callbacks.free(r->callbacks.context, block); }
inline int reader_open(CabinetReader* r, const char* path, int flags, int mode) {
  return r->callbacks.open(r->callbacks.context, path, flags, mode);
}
inline int32_t reader_read(CabinetReader* r, int handle, void* buffer, uint32_t count) {
  return r->callbacks.read(r->callbacks.context, handle, buffer, count);
}
inline int32_t reader_write(CabinetReader* r, int handle, const void* buffer, uint32_t count) {
  return r->callbacks.write(r->callbacks.context, handle, buffer, count);
}
inline int reader_close(CabinetReader* r, int handle) { return r->callbacks.close(r->callbacks.context, handle); }
inline int32_t reader_seek(CabinetReader* r, int handle, int32_t offset, int origin) {
  return r->callbacks.seek(r->callbacks.context, handle, offset, origin);
}

// Reads exactly count bytes; 1 when all arrived, else 0.
int read_exact(CabinetReader* reader, int handle, void* buffer, uint32_t count);
// Seeks to an absolute position; 1 on success.
int seek_to(CabinetReader* reader, int handle, int64_t position);
void close_handle(CabinetReader* reader, int* handle);
// Closes both cabinet handles; 0 when both closed cleanly, else corrupt_cabinet.
int close_cabinet(CabinetReader* reader);

// Clears the notification record and fills the fields every kind shares.
CabinetNotification* begin_notification(CabinetReader* reader);
int call_hook(CabinetReader* reader, int kind, CabinetDataHookInfo* info);

// Takes the fields of a 36-byte CFHEADER: 0, not_a_cabinet (no signature) or
// unknown_version (the version read kept for the error's detail).
int decode_header(CabinetReader* reader, const uint8_t* raw, CabinetHeaderCopy* header);
// Opens path + name as the current cabinet. For a next cabinet of a set, set
// ID and index must equal the ones given.
int open_cabinet(CabinetReader* reader, const char* name, int is_next, uint16_t set_id,
                 uint16_t cabinet_index);
// Reads the next CFFILE entry from the entry handle.
int read_file_entry(CabinetReader* reader, CabinetFileEntry* entry, char* name);
// Closes the current cabinet, asks for the next one until it opens (or the
// caller aborts), positions on its folder 0 and skips the leading entries
// that belong to files already under way.
int move_to_next_cabinet(CabinetReader* reader);

// Reads folder entry `index` of the current cabinet, seeks to its data and
// switches the codec to its type word.
int read_folder_entry(CabinetReader* reader, uint16_t index);
int switch_codec(CabinetReader* reader, uint16_t type_word);
void release_codec(CabinetReader* reader);
// Writes the current file (reader->file) to reader->target_handle.
int extract_file(CabinetReader* reader);

}  // namespace cabinet_internal
