// The reader's public calls and the walk over a cabinet's file entries.
#include "cabinet/cabinet_reader.h"

#include <cstring>

#include "cabinet/reader_state.h"

using namespace cabinet_internal;

// Takes the place from the fields the failing step left behind, so it must run before they are
// reset. version_read has meaning for unknown_version alone.
static void record_error(CabinetReader* reader, int code) {
  reader->error->code = code;
  reader->error->detail = code == unknown_version ? reader->version_read : 0;
  reader->error->set = 1;
  reader->error->offset = reader->place_offset;
  reader->error->folder = reader->place_folder;
  reader->error->entry = reader->place_entry;
}

static void clear_place(CabinetReader* reader) {
  reader->place_offset = -1;
  reader->place_folder = -1;
  reader->place_entry = -1;
}

// The notification for entries_next; the caller may move the entry handle
// and change the number of entries left.
static int notify_entries_next(CabinetReader* reader) {
  int32_t position = reader_seek(reader, reader->entry_handle, 0, 1);
  if (position < 0) return corrupt_cabinet;
  CabinetNotification* n = begin_notification(reader);
  // Two fields are borrowed here: size carries the handle's position and folder_index the number
  // of entries left. Both are read back after the callback.
  n->size = position;
  n->folder_index = reader->entries_left;
  n->set_id = reader->header.set_id;
  if (reader->notify(entries_next, n) == -1) return user_abort;
  // Seeks only when the callback changed the position; one that cannot be reached ends the run
  // like an abort.
  if (n->size != position && !seek_to(reader, reader->entry_handle, n->size)) return user_abort;
  reader->entry_position = static_cast<uint32_t>(n->size);
  reader->entries_left = n->folder_index;
  return 0;
}

static CabinetNotification* file_notification(CabinetReader* reader) {
  CabinetNotification* n = begin_notification(reader);
  n->size = static_cast<int32_t>(reader->file.size);
  n->name = reader->file_name;
  n->previous_cabinet = reader->previous_cabinet;
  n->previous_disk = reader->previous_disk;
  n->date = reader->file.date;
  n->time = reader->file.time;
  n->attributes = reader->file.attributes;
  n->folder_index = reader->file.folder;
  return n;
}

// file_end: the callback closes the handle; file_attribute_run (run after
// extraction) travels in size instead of the attributes.
static int finish_file(CabinetReader* reader) {
  CabinetNotification* n = begin_notification(reader);
  n->name = reader->file_name;
  n->handle = reader->target_handle;
  n->date = reader->file.date;
  n->time = reader->file.time;
  n->attributes = static_cast<uint16_t>(reader->file.attributes & ~file_attribute_run);
  n->size = (reader->file.attributes & file_attribute_run) ? 1 : 0;
  n->folder_index = reader->file.folder;
  int result = reader->notify(file_end, n);
  // On -1 the handle stays recorded and copy closes it. Otherwise it is forgotten, since a second
  // close in copy would hit a handle the callback has already closed.
  if (result == -1) return user_abort;
  reader->target_handle = -1;
  return result == 0 ? target_file : 0;
}

// The folder number tells whether the file started in an earlier cabinet. Outside continuation
// mode such a file is merely announced, because its beginning is not here.
static int handle_entry(CabinetReader* reader) {
  uint16_t folder = reader->file.folder;
  int continued = folder == folder_continued_from_previous || folder == folder_continued_both;
  if (continued && !reader->continuation_mode) {
    return reader->notify(file_continued, file_notification(reader)) == -1 ? user_abort : 0;
  }
  if (!continued && reader->continuation_mode) {
    // Files that begin in this cabinet are left to a copy of it.
    reader->entries_left = 0;
    return 0;
  }
  int result = reader->notify(file_begin, file_notification(reader));
  if (result == -1) return user_abort;
  if (result == 0) {
    if (folder == folder_continued_to_next || folder == folder_continued_both) {
      // move_to_next_cabinet uses this count to pass over the same files at the head of the next
      // cabinet.
      ++reader->skipped_continued;
    }
    return 0;
  }
  // Stored before extraction, so that copy can close the file if extract_file fails.
  reader->target_handle = result;
  int code = extract_file(reader);
  if (code == 0) code = finish_file(reader);
  return code;
}

// Sends entries_next before the first entry and again whenever the count runs out, which lets the
// callback supply more entries.
static int walk_entries(CabinetReader* reader) {
  int code = notify_entries_next(reader);
  while (code == 0) {
    if (reader->entries_left == 0) {
      code = notify_entries_next(reader);
      if (code != 0 || reader->entries_left == 0) break;
    }
    code = read_file_entry(reader, &reader->file, reader->file_name);
    if (code != 0) break;
    // Must come before handle_entry, which may set the count to 0; a later decrement would take it
    // below zero.
    --reader->entries_left;
    code = handle_entry(reader);
  }
  return code;
}

namespace cabinet {

// The callbacks are copied, but the error pointer is kept, so the caller's CabinetError must
// outlive the reader.
CabinetReader* create(const CabinetCallbacks* callbacks, CabinetError* error) {
  CabinetReader* reader = static_cast<CabinetReader*>(callbacks->alloc(callbacks->context, sizeof(CabinetReader)));
  if (reader == nullptr) {
    error->code = alloc_failed;
    error->detail = 0;
    error->set = 1;
    error->offset = error->folder = error->entry = -1;
    return nullptr;
  }
  std::memset(reader, 0, sizeof(*reader));
  reader->callbacks = *callbacks;
  reader->error = error;
  // 0 is a valid handle, so the wiped state needs -1 here, or closing would hit a file the reader
  // never opened.
  reader->entry_handle = reader->data_handle = reader->target_handle = -1;
  reader->cabinet_reserve_size = cabinet_size_unknown;
  reader->folder_entry_size = cabinet_size_unknown;
  reader->data_header_size = cabinet_size_unknown;
  reader->current_folder = cabinet_no_folder;
  reader->compression_type = cabinet_no_codec;
  clear_place(reader);
  return reader;
}

// Leaves the handle behind the header without seeking back, and writes the summary only on
// success.
int is_cabinet(CabinetReader* reader, int handle, CabinetSummary* summary) {
  uint8_t raw[cabinet_header_size];
  if (!read_exact(reader, handle, raw, sizeof(raw))) return 0;
  CabinetHeaderCopy h;
  int code = decode_header(reader, raw, &h);
  if (code == unknown_version) {
    clear_place(reader);  // the header lies where the caller's handle was
    record_error(reader, unknown_version);
  }
  if (code != 0) return 0;
  uint16_t flags = h.flags;
  summary->cabinet_size = static_cast<int32_t>(h.cabinet_size);
  summary->folder_count = static_cast<int16_t>(h.folder_count);
  summary->file_count = static_cast<int16_t>(h.file_count);
  summary->set_id = h.set_id;
  summary->cabinet_index = h.cabinet_index;
  summary->has_reserve = (flags & header_flag_reserve) ? 1 : 0;
  summary->has_previous = flags & header_flag_previous;
  summary->has_next = flags & header_flag_next;
  return 1;
}

// Resets the state of one run. The reserve sizes and their buffers are kept, so a second copy with
// the same reader must meet cabinets whose folder and data reserves match the first one's.
int copy(CabinetReader* reader, const char* cabinet_name, const char* cabinet_path, CabinetNotify notify,
         CabinetDataHook hook, void* context) {
  reader->notify = notify;
  reader->hook = hook;
  reader->context = context;
  reader->skipped_continued = 0;
  reader->continuation_mode = 0;
  reader->current_folder = cabinet_no_folder;
  reader->block_offset = 0;
  reader->block_size = 0;
  reader->held = 0;
  reader->decoded_bytes = 0;
  reader->entry_bytes = 0;
  clear_place(reader);

  int code = 0;
  if (cabinet_path == nullptr) cabinet_path = "";
  size_t path_length = std::strlen(cabinet_path);
  if (path_length >= cabinet_text_size) {
    code = cabinet_not_found;
  } else {
    std::memcpy(reader->path, cabinet_path, path_length + 1);
    code = open_cabinet(reader, cabinet_name, 0, 0, 0);
  }
  if (code == 0) {
    reader->continuation_mode = 0;
    reader->current_folder = cabinet_no_folder;
    code = walk_entries(reader);
  }
  // Runs after success and failure alike. When open_cabinet failed, the handles are already -1 and
  // nothing is closed again.
  close_cabinet(reader);
  close_handle(reader, &reader->target_handle);
  if (code != 0) {
    // The place fields still describe the failing step, as closing does not touch them.
    record_error(reader, code);
    return 0;
  }
  return 1;
}

int destroy(CabinetReader* reader) {
  if (reader == nullptr) return 1;
  release_codec(reader);
  if (reader->cabinet_reserve != nullptr) reader_free(reader, reader->cabinet_reserve);
  if (reader->folder_entry != nullptr) reader_free(reader, reader->folder_entry);
  if (reader->data_header != nullptr) reader_free(reader, reader->data_header);
  close_cabinet(reader);
  close_handle(reader, &reader->target_handle);
  // The state goes last, because the calls above still work through it.
  reader_free(reader, reader);
  return 1;
}

}  // namespace cabinet
