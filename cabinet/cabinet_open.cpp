// Opening a cabinet (header, reserve areas, set texts), reading file entries,
// and moving on to the next cabinet of a set.
#include <cstring>

#include "cabinet/reader_state.h"

namespace cabinet_internal {

// Loops because the read callback may deliver fewer bytes than asked: a request for 36 that yields
// 20 is followed by one for 16. Returns 1 once the buffer is full; end of file or a read error
// gives 0, and the buffer may then be partly written.
int read_exact(CabinetReader* reader, int handle, void* buffer, uint32_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  while (got < count) {
    int32_t n = reader_read(reader, handle, out + got, count - got);
    // A callback that claims more bytes than it was asked for counts as failed, which keeps got
    // from passing count.
    if (n <= 0 || static_cast<uint32_t>(n) > count - got) return 0;
    got += static_cast<uint32_t>(n);
  }
  return 1;
}

// The seek callback takes a signed 32-bit offset, so larger positions are refused before the cast
// could turn them negative. Success means that the callback reports exactly the wanted position.
int seek_to(CabinetReader* reader, int handle, int64_t position) {
  if (position < 0 || position > INT32_MAX) return 0;
  return reader_seek(reader, handle, static_cast<int32_t>(position), 0) == position;
}

// Takes a pointer so that it can reset the handle to -1, the mark for no open file; a second call
// then does nothing.
void close_handle(CabinetReader* reader, int* handle) {
  if (*handle != -1) {
    reader_close(reader, *handle);
    *handle = -1;
  }
}

// Tries both handles even when the first close fails and marks both as closed either way, so a
// repeated call closes nothing twice.
int close_cabinet(CabinetReader* reader) {
  int failed = 0;
  if (reader->entry_handle != -1 && reader_close(reader, reader->entry_handle) != 0) failed = 1;
  if (reader->data_handle != -1 && reader_close(reader, reader->data_handle) != 0) failed = 1;
  reader->entry_handle = -1;
  reader->data_handle = -1;
  return failed ? corrupt_cabinet : 0;
}

// The reader has a single notification record, so this wipes the previous one; whatever a callback
// wrote into it must be read back before the next call. The context is the one given to copy, not
// the one in the callbacks.
CabinetNotification* begin_notification(CabinetReader* reader) {
  CabinetNotification* n = &reader->notification;
  std::memset(n, 0, sizeof(*n));
  n->context = reader->context;
  return n;
}

// The hook is optional, and having none counts as success. Of the hook's results, -1 alone stops
// the run.
int call_hook(CabinetReader* reader, int kind, CabinetDataHookInfo* info) {
  if (reader->hook == nullptr) return 0;
  info->context = reader->context;
  return reader->hook(kind, info) == -1 ? user_abort : 0;
}

// Reads a NUL-terminated text of at most 255 characters at the handle's
// position and leaves the handle just past the NUL.
static int read_text(CabinetReader* reader, int handle, char* text) {
  int32_t got = 0;
  while (got < static_cast<int32_t>(cabinet_text_size)) {
    // Asks for the whole rest of the buffer instead of single bytes, so it can run past the NUL
    // into the data that follows.
    int32_t n = reader_read(reader, handle, text + got, cabinet_text_size - got);
    if (n < 0 || n > static_cast<int32_t>(cabinet_text_size) - got) {
      text[0] = '\0';
      return corrupt_cabinet;
    }
    // Near the end of the file there may be fewer bytes than the buffer holds; that is accepted as
    // long as a NUL is among them.
    if (n == 0) break;
    got += n;
  }
  const void* nul = std::memchr(text, '\0', static_cast<size_t>(got));
  if (nul == nullptr) {
    text[0] = '\0';
    return corrupt_cabinet;
  }
  int32_t used = static_cast<int32_t>(static_cast<const char*>(nul) - text) + 1;
  // Gives the surplus bytes back to the next read. The text "disk1" uses 6 bytes, so after 256
  // were read the handle moves by 6 - 256 = -250.
  if (used != got && reader_seek(reader, handle, used - got, 1) == -1) return corrupt_cabinet;
  return 0;
}

// Takes the reserve sizes of this cabinet: the first cabinet the reader sees
// fixes them, every later one must agree.
static int read_reserve(CabinetReader* reader) {
  // These defaults stand for a cabinet without the reserve flag. They take part in the comparison
  // below as well, so such a cabinet cannot follow one that has folder or data reserves.
  uint16_t cabinet_size = 0;
  uint16_t folder_size = cabinet_folder_entry_fixed;
  uint16_t data_size = cabinet_data_header_fixed;
  if (reader->header.flags & header_flag_reserve) {
    uint8_t sizes[cabinet_header_reserve_size];
    if (!read_exact(reader, reader->entry_handle, sizes, sizeof(sizes))) return not_a_cabinet;
    cabinet_size = static_cast<uint16_t>(read_field(sizes, cab_header_reserve_cabinet_reserve_size));
    folder_size = static_cast<uint16_t>(folder_size + read_field(sizes, cab_header_reserve_folder_reserve_size));
    data_size = static_cast<uint16_t>(data_size + read_field(sizes, cab_header_reserve_data_reserve_size));
  }
  if (reader->cabinet_reserve_size == cabinet_size_unknown) {
    // An empty area gets no allocation and leaves the pointer null. The size is stored after the
    // allocation, so a failed one leaves it unknown.
    if (cabinet_size > 0) {
      reader->cabinet_reserve = static_cast<uint8_t*>(reader_alloc(reader, cabinet_size));
      if (reader->cabinet_reserve == nullptr) return alloc_failed;
    }
    reader->cabinet_reserve_size = cabinet_size;
  }
  // Later cabinets' areas are read with the first cabinet's size.
  if (reader->cabinet_reserve_size > 0 &&
      !read_exact(reader, reader->entry_handle, reader->cabinet_reserve,
                  reader->cabinet_reserve_size)) {
    return not_a_cabinet;
  }
  // Both sizes cover the fixed part and the reserve together: a folder reserve of 4 makes each
  // folder entry 4 bytes longer. The buffers stay with the reader until destroy frees them.
  if (reader->folder_entry_size == cabinet_size_unknown) {
    reader->folder_entry = static_cast<uint8_t*>(reader_alloc(reader, folder_size));
    if (reader->folder_entry == nullptr) return alloc_failed;
    reader->folder_entry_size = folder_size;
    reader->data_header = static_cast<uint8_t*>(reader_alloc(reader, data_size));
    if (reader->data_header == nullptr) return alloc_failed;
    reader->data_header_size = data_size;
  } else if (folder_size != reader->folder_entry_size || data_size != reader->data_header_size) {
    return reserve_mismatch;
  }
  return 0;
}

// The texts follow each other without any offsets, so they must be read in this order. All four
// are emptied first, or names from an earlier cabinet would remain when a flag is clear.
static int read_set_texts(CabinetReader* reader) {
  reader->previous_cabinet[0] = reader->previous_disk[0] = '\0';
  reader->next_cabinet[0] = reader->next_disk[0] = '\0';
  int code = 0;
  if (reader->header.flags & header_flag_previous) {
    code = read_text(reader, reader->entry_handle, reader->previous_cabinet);
    if (code == 0) code = read_text(reader, reader->entry_handle, reader->previous_disk);
  }
  if (code == 0 && (reader->header.flags & header_flag_next)) {
    code = read_text(reader, reader->entry_handle, reader->next_cabinet);
    if (code == 0) code = read_text(reader, reader->entry_handle, reader->next_disk);
  }
  return code;
}

// Serves both open_cabinet and is_cabinet, hence the separate target h. A wrong signature leaves h
// untouched; another version is reported after the fields are filled, and its number is kept for
// record_error.
int decode_header(CabinetReader* reader, const uint8_t* raw, CabinetHeaderCopy* h) {
  if (read_field(raw, cab_header_signature) != cabinet_signature) return not_a_cabinet;
  h->cabinet_size = read_field(raw, cab_header_cabinet_size);
  h->files_offset = read_field(raw, cab_header_files_offset);
  h->version = static_cast<uint16_t>(read_field(raw, cab_header_version));
  h->folder_count = static_cast<uint16_t>(read_field(raw, cab_header_folder_count));
  h->file_count = static_cast<uint16_t>(read_field(raw, cab_header_file_count));
  h->flags = static_cast<uint16_t>(read_field(raw, cab_header_flags));
  h->set_id = static_cast<uint16_t>(read_field(raw, cab_header_set_id));
  h->cabinet_index = static_cast<uint16_t>(read_field(raw, cab_header_cabinet_index));
  if (h->version != cabinet_version) {
    reader->version_read = h->version;
    return unknown_version;
  }
  return 0;
}

static int read_header(CabinetReader* reader, int is_next, uint16_t set_id,
                       uint16_t cabinet_index) {
  uint8_t raw[cabinet_header_size];
  if (!read_exact(reader, reader->entry_handle, raw, cabinet_header_size)) return not_a_cabinet;
  int code = decode_header(reader, raw, &reader->header);
  if (code != 0) return code;
  const CabinetHeaderCopy* h = &reader->header;
  // The set id and index bind a next cabinet to its predecessor. For the first cabinet is_next is
  // 0 and the two numbers are ignored.
  if (is_next && (h->set_id != set_id || h->cabinet_index != cabinet_index)) return wrong_cabinet;
  return 0;
}

static int open_handles(CabinetReader* reader, const char* name) {
  size_t path_length = std::strlen(reader->path);
  size_t name_length = std::strlen(name);
  // A path that does not fit the buffer names no file that could be opened.
  if (path_length + name_length >= cabinet_text_size) return cabinet_not_found;
  std::memcpy(reader->full_path, reader->path, path_length);
  std::memcpy(reader->full_path + path_length, name, name_length + 1);
  reader->entry_handle = reader_open(reader, reader->full_path, cabinet_open_read_flags,
                                                cabinet_permission_read_write);
  // Any negative result becomes -1, because the closing code compares with exactly that value.
  if (reader->entry_handle < 0) {
    reader->entry_handle = -1;
    return cabinet_not_found;
  }
  reader->data_handle = reader_open(reader, reader->full_path, cabinet_open_read_flags,
                                               cabinet_permission_read_write);
  if (reader->data_handle < 0) {
    reader->data_handle = -1;
    close_handle(reader, &reader->entry_handle);
    return cabinet_not_found;
  }
  return 0;
}

static int open_steps(CabinetReader* reader, const char* name, int is_next, uint16_t set_id,
                      uint16_t cabinet_index) {
  // The place fields advance with the steps below, so that a failure is recorded against the
  // structure being read: -1 while opening, 0 for the header, then the position behind it.
  reader->place_offset = -1;
  reader->place_folder = -1;
  reader->place_entry = -1;
  reader->entries_read = 0;
  int code = open_handles(reader, name);
  if (code == 0) {
    reader->place_offset = 0;
    code = read_header(reader, is_next, set_id, cabinet_index);
  }
  if (code == 0) {
    reader->place_offset = cabinet_header_size;
    code = read_reserve(reader);
  }
  if (code == 0) {
    // The 4 bytes are the reserve sizes. With a 20-byte cabinet area the set texts start at 36 + 4
    // + 20 = 60.
    if (reader->header.flags & header_flag_reserve) reader->place_offset += 4 + reader->cabinet_reserve_size;
    code = read_set_texts(reader);
  }
  if (code != 0) return code;

  // The set texts vary in length, so the start of the folder entries is known from the handle
  // alone, and must be taken before the seek to the file entries moves it.
  int32_t position = reader_seek(reader, reader->entry_handle, 0, 1);
  if (position < 0) return corrupt_cabinet;
  reader->first_folder_position = position;
  reader->place_offset = static_cast<int32_t>(reader->header.files_offset);
  if (!seek_to(reader, reader->entry_handle, reader->header.files_offset)) return corrupt_cabinet;
  reader->entry_position = reader->header.files_offset;
  reader->entries_left = reader->header.file_count;

  CabinetNotification* n = begin_notification(reader);
  n->name = reader->next_cabinet;
  n->disk = reader->next_disk;
  n->path = reader->path;
  n->set_id = reader->header.set_id;
  n->cabinet_index = reader->header.cabinet_index;
  if (reader->notify(cabinet_opened, n) == -1) return user_abort;
  // The callback was given the path buffer itself. Later calls use strlen on it, so its last byte
  // is forced to NUL.
  reader->path[cabinet_text_size - 1] = '\0';

  CabinetDataHookInfo info = {};
  info.reserve = reader->cabinet_reserve;
  info.reserve_size = reader->cabinet_reserve_size;
  info.set_id = reader->header.set_id;
  info.cabinet_index = reader->header.cabinet_index;
  return call_hook(reader, 0, &info);
}

int open_cabinet(CabinetReader* reader, const char* name, int is_next, uint16_t set_id,
                 uint16_t cabinet_index) {
  int code = open_steps(reader, name, is_next, set_id, cabinet_index);
  // A failure at any step, including an abort by the callback or hook, leaves neither cabinet
  // handle open. The result of closing is dropped in favour of the first error.
  if (code != 0) close_cabinet(reader);
  return code;
}

// Expects the entry handle to stand at entry_position and moves both past the entry, name
// included.
int read_file_entry(CabinetReader* reader, CabinetFileEntry* f, char* name) {
  reader->place_offset = static_cast<int32_t>(reader->entry_position);
  reader->place_folder = -1;
  // Counted before the read, so an entry that fails is reported under its own index; open_steps
  // restarts the count for each cabinet.
  reader->place_entry = reader->entries_read++;
  uint8_t raw[cabinet_file_entry_fixed];
  if (!read_exact(reader, reader->entry_handle, raw, sizeof(raw))) return corrupt_cabinet;
  f->size = read_field(raw, cab_file_size);
  reader->entry_bytes += f->size;
  f->folder_offset = read_field(raw, cab_file_folder_offset);
  f->folder = static_cast<uint16_t>(read_field(raw, cab_file_folder));
  f->date = static_cast<uint16_t>(read_field(raw, cab_file_date));
  f->time = static_cast<uint16_t>(read_field(raw, cab_file_time));
  f->attributes = static_cast<uint16_t>(read_field(raw, cab_file_attributes));
  int code = read_text(reader, reader->entry_handle, name);
  // The name "a.txt" adds 5 + 1 bytes to the fixed part.
  if (code == 0) reader->entry_position += sizeof(raw) + static_cast<uint32_t>(std::strlen(name)) + 1;
  return code;
}

// Opens the wanted next cabinet and positions on its folder 0.
static int try_next_cabinet(CabinetReader* reader, uint16_t set_id, uint16_t cabinet_index) {
  int code = open_cabinet(reader, reader->wanted_cabinet, 1, set_id, cabinet_index);
  if (code != 0) return code;
  code = reader->header.folder_count == 0 ? corrupt_cabinet : read_folder_entry(reader, 0);
  if (code != 0) close_cabinet(reader);
  return code;
}

int move_to_next_cabinet(CabinetReader* reader) {
  // A cabinet that names no successor cannot continue its last folder.
  if (!(reader->header.flags & header_flag_next)) return corrupt_cabinet;
  // Opening the next cabinet overwrites the header and the next names, so they are saved first;
  // every retry below needs the same values. After index 3 the wanted index is 4.
  std::memcpy(reader->wanted_cabinet, reader->next_cabinet, cabinet_text_size);
  std::memcpy(reader->wanted_disk, reader->next_disk, cabinet_text_size);
  uint16_t set_id = reader->header.set_id;
  uint16_t cabinet_index = static_cast<uint16_t>(reader->header.cabinet_index + 1);
  int code = close_cabinet(reader);
  if (code != 0) return code;

  int32_t last_failure = 0;
  // A failed try does not end the run: the callback is asked again, with the failure in error_code
  // (0 in the first round), and may change the path. The loop ends on success or on an abort.
  for (;;) {
    CabinetNotification* n = begin_notification(reader);
    n->name = reader->wanted_cabinet;
    n->disk = reader->wanted_disk;
    n->path = reader->path;
    n->set_id = set_id;
    n->cabinet_index = cabinet_index;
    n->error_code = last_failure;
    if (reader->notify(cabinet_needed, n) == -1) return user_abort;
    reader->path[cabinet_text_size - 1] = '\0';
    code = try_next_cabinet(reader, set_id, cabinet_index);
    if (code == 0) break;
    // An abort can also come from the cabinet_opened callback or the hook during the try, and must
    // not lead to another request.
    if (code == user_abort) return code;
    last_failure = code;
  }

  // The leading entries of the new cabinet are the files already under way
  // (the one being written and the skipped ones that continue).
  uint32_t skip = static_cast<uint32_t>(reader->skipped_continued) + 1;
  CabinetFileEntry skipped;
  char skipped_name[cabinet_text_size];
  // Two skipped continuing files plus the one being written give 3 entries to pass. They are read
  // one by one because their names vary in length, and the loop stops early if the cabinet has
  // fewer.
  while (skip > 0 && reader->entries_left > 0) {
    code = read_file_entry(reader, &skipped, skipped_name);
    if (code != 0) return code;
    --reader->entries_left;
    --skip;
  }
  // From here on handle_entry offers continued files through file_begin and ends the walk at the
  // first file that begins in this cabinet.
  reader->continuation_mode = 1;
  reader->current_folder = 0;
  return 0;
}

}  // namespace cabinet_internal
