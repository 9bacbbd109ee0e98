// The cabinet reader: reads Microsoft Cabinet files (CFHEADER, CFFOLDER,
// CFFILE, CFDATA) and hands their contents to the caller. It does no memory or
// file work of its own: everything goes through the caller's callbacks, and the
// caller decides file by file, through the notification function, whether and
// where a file is written. Portable code: no Windows header.
#pragma once

#include <cstdint>

#include "cabinet/cabinet_format.h"

// Open flags and permission mode the reader passes to the open callback. They
// are the values of the platform's low-level file interface (open/_open).
#if defined(_WIN32)
constexpr int cabinet_open_read_flags = 0x8000;  // _O_RDONLY | _O_BINARY
constexpr int cabinet_open_spill_flags = 0x8000 | 0x0002 | 0x0100;  // _O_BINARY | _O_RDWR | _O_CREAT
constexpr int cabinet_permission_read_write = 0x0100 | 0x0080;       // _S_IREAD | _S_IWRITE
#else
constexpr int cabinet_open_read_flags = 0;                  // O_RDONLY
constexpr int cabinet_open_spill_flags = 02 | 0100;         // O_RDWR | O_CREAT
constexpr int cabinet_permission_read_write = 0400 | 0200;  // S_IRUSR | S_IWUSR
#endif

// The seven functions handed to create, and the caller's context handed to
// each of them as its first argument (the reader never looks at it), so that
// the caller's files and memory need no globals. The reader and its codecs
// use nothing else, and never ask alloc for 0 bytes. Handles are small
// non-negative integers; -1 means failure.
struct CabinetCallbacks {
  void* context;
  void* (*alloc)(void* context, uint32_t bytes);
  void (*free)(void* context, void* block);
  int (*open)(void* context, const char* path, int flags, int mode);
  int32_t (*read)(void* context, int handle, void* buffer, uint32_t count);  // 0 at end, -1 on error
  int32_t (*write)(void* context, int handle, const void* buffer, uint32_t count);
  int (*close)(void* context, int handle);                                   // 0 on success
  int32_t (*seek)(void* context, int handle, int32_t offset, int origin);    // 0 start, 1 current, 2 end
};

enum CabinetErrorCode : int32_t {
  no_error = 0,
  cabinet_not_found = 1,
  not_a_cabinet = 2,
  unknown_version = 3,
  corrupt_cabinet = 4,
  alloc_failed = 5,
  bad_compression_type = 6,
  decoder_failed = 7,
  target_file = 8,
  reserve_mismatch = 9,
  wrong_cabinet = 10,
  user_abort = 11,
};

// Owned by the caller, cleared before create, written by every failing call.
struct CabinetError {
  int32_t code;    // CabinetErrorCode
  int32_t detail;  // the version read, for unknown_version; else 0
  int32_t set;     // 1 once an error was recorded
  // Where the error was found, recorded with the code: the byte offset in
  // the cabinet of the structure being read (header, folder entry, file
  // entry or data block), the folder's index and the file entry's index in
  // that cabinet (the first entry is 0). -1 for each one that does not apply.
  int32_t offset;
  int32_t folder;
  int32_t entry;
};

// The name of a code ("corrupt_cabinet"), for messages and tools.
const char* cabinet_error_name(int32_t code);

// Filled by is_cabinet.
struct CabinetSummary {
  int32_t cabinet_size;    // cbCabinet
  int16_t folder_count;
  int16_t file_count;
  uint16_t set_id;
  uint16_t cabinet_index;
  int32_t has_reserve;     // 1 when header_flag_reserve is set
  int32_t has_previous;    // flags & header_flag_previous
  int32_t has_next;        // flags & header_flag_next (the raw bit value 2)
};

enum CabinetNotificationKind : int {
  cabinet_opened = 0,
  file_continued = 1,
  file_begin = 2,
  file_end = 3,
  cabinet_needed = 4,
  entries_next = 5,
};

// One record owned by the reader, cleared and filled before each
// notification; a field a kind does not fill is 0 (null).
struct CabinetNotification {
  int32_t size;
  // file_*: the file's name. cabinet_opened, cabinet_needed: the next
  // cabinet's name.
  char* name;
  char* disk;  // cabinet_opened, cabinet_needed: the next cabinet's disk name
  // cabinet_opened, cabinet_needed: the reader's cabinet folder
  // (cabinet_text_size bytes); for cabinet_needed the callback may write
  // another folder into it, which the reader tries with `name`.
  char* path;
  // file_continued, file_begin: the previous cabinet's name and disk name.
  char* previous_cabinet;
  char* previous_disk;
  void* context;
  int32_t handle;
  uint16_t date;
  uint16_t time;
  uint16_t attributes;
  uint16_t set_id;
  uint16_t cabinet_index;
  uint16_t folder_index;
  int32_t error_code;
};

using CabinetNotify = int (*)(int kind, CabinetNotification* notification);

// What the optional data hook sees. Kind 0: after a cabinet was opened
// (reserve = per-cabinet area). Kind 1: after a folder entry was read
// (reserve = per-folder area). Kind 2: after a data block was read
// (reserve = per-data area, data = the block's bytes so far).
struct CabinetDataHookInfo {
  const uint8_t* reserve;
  uint32_t reserve_size;
  uint16_t set_id;
  uint16_t cabinet_index;
  uint16_t folder_index;
  const uint8_t* data;
  uint32_t data_size;   // total bytes of the block held so far
  int32_t split;        // 1 when the block is split across cabinets
  uint32_t held_size;   // bytes held from the previous part of a split block
  void* context;
};

using CabinetDataHook = int (*)(int kind, const CabinetDataHookInfo* info);

struct CabinetReader;  // reader state, defined by the reader

namespace cabinet {

// Allocates the reader state through alloc; null (and alloc_failed recorded)
// when memory runs out. No cabinet is touched.
CabinetReader* create(const CabinetCallbacks* callbacks, CabinetError* error);

// Reads the 36-byte header from an open handle at its current position.
// 1 and the summary filled for a cabinet; 0 otherwise (unknown_version is
// recorded for a cabinet of another version; nothing else is recorded).
int is_cabinet(CabinetReader* reader, int handle, CabinetSummary* summary);

// Walks the cabinet cabinet_path + cabinet_name (cabinet_path ends with a
// backslash or is empty). 1 when every file entry was handled; 0 on any error,
// recorded in the CabinetError. Both cabinet handles are closed before it returns.
int copy(CabinetReader* reader, const char* cabinet_name, const char* cabinet_path, CabinetNotify notify,
         CabinetDataHook hook, void* context);

// Releases the codec and buffers, closes any handle still open, frees the state. Returns 1.
int destroy(CabinetReader* reader);

// The MS-CAB data checksum: XOR of little-endian 32-bit words, the 1-3
// trailing bytes folded in with the first of them in the highest position used.
uint32_t cabinet_checksum(const uint8_t* data, uint32_t length, uint32_t seed);

}  // namespace cabinet
