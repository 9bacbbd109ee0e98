#include "driver/setup_data_loader.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "cabinet/cabinet_reader.h"
#include "cabinet/entry_name.h"
#include "driver/icon_block.h"
#include "driver/path_helpers.h"
#include "driver/run_state.h"

namespace {

// ---- the plain callbacks of the cabinet reader: the process heap and the
// C runtime's low-level file functions.

void* heap_alloc(uint32_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void heap_free(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
int file_open(const char* path, int flags, int mode) { return _open(path, flags, mode); }
int32_t file_read(int handle, void* buffer, uint32_t count) { return _read(handle, buffer, count); }
int32_t file_write(int handle, const void* buffer, uint32_t count) { return _write(handle, buffer, count); }
int file_close(int handle) { return _close(handle); }
int32_t file_seek(int handle, int32_t offset, int origin) { return _lseek(handle, offset, origin); }

const CabinetCallbacks plain_callbacks = {heap_alloc, heap_free, file_open, file_read,
                                          file_write, file_close, file_seek};

// The system temporary folder, with its trailing backslash; 0 when it does
// not fit 260 characters.
int temp_folder(char (&out)[path_capacity]) {
  DWORD length = GetTempPathA(path_capacity, out);
  if (length == 0 || length >= path_capacity) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

// Notifications of the unpacking: each file goes into the temporary folder
// under its stored name; nothing else is handled.
int unpack_notify(int kind, CabinetNotification* n) {
  switch (kind) {
    case file_begin: {
      // The name comes from the package: one that could point outside the
      // temporary folder aborts the unpacking.
      if (!is_safe_entry_name(n->name)) return -1;
      char path[path_capacity];
      if (!temp_folder(path)) return -1;
      size_t folder_length = std::strlen(path);
      size_t name_length = std::strlen(n->name);
      if (folder_length + name_length >= path_capacity) return -1;
      std::memcpy(path + folder_length, n->name, name_length + 1);
      std::memcpy(last_extracted_path, path, folder_length + name_length + 1);
      return _open(path, _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    }
    case file_end:
      _close(n->handle);
      return 1;
    default:
      return 0;
  }
}

// Reads exactly `count` bytes; 0 on an error or a short read.
int read_exactly(HANDLE file, void* buffer, uint32_t count) {
  DWORD got = 0;
  return ReadFile(file, buffer, count, &got, nullptr) && got == count ? 1 : 0;
}

// Movable global memory of `length` bytes, locked; null handle on failure.
LoadedDataBlock locked_memory(uint32_t length) {
  LoadedDataBlock block = {nullptr, nullptr, 0};
  block.handle = GlobalAlloc(GMEM_MOVEABLE, length);
  if (block.handle == nullptr) return block;
  block.data = static_cast<uint8_t*>(GlobalLock(block.handle));
  if (block.data == nullptr) {
    GlobalFree(block.handle);
    block.handle = nullptr;
    return block;
  }
  block.length = length;
  return block;
}

void free_locked(LoadedDataBlock* block) {
  if (block->handle != nullptr) {
    GlobalUnlock(block->handle);
    GlobalFree(block->handle);
  }
  *block = LoadedDataBlock{nullptr, nullptr, 0};
}

// Block 2: read into temporary memory, made into the icon, released at once.
int read_icon_block(HANDLE file, uint32_t length) {
  LoadedDataBlock temporary = locked_memory(length);
  if (temporary.handle == nullptr) return 0;
  int read = read_exactly(file, temporary.data, length);
  if (read) app_icon = make_block_icon(temporary.data, length);
  free_locked(&temporary);
  return read;
}

// The data blocks, the record and the string table, in file order.
int read_setup_data(HANDLE file, uint32_t file_size) {
  uint32_t position = 0;
  for (int i = 0; i < data_block_count; ++i) {
    uint32_t length = 0;
    if (!read_exactly(file, &length, 4)) return 0;
    position += 4;
    // A length beyond the file fails before anything is allocated for it.
    if (length > file_size - position) return 0;
    if (length == 0) continue;
    if (i == skipped_block_0 || i == skipped_block_1) {
      if (SetFilePointer(file, static_cast<LONG>(position + length), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER)
        return 0;
    } else if (i == icon_block) {
      if (!read_icon_block(file, length)) return 0;
    } else {
      LoadedDataBlock block = locked_memory(length);
      if (block.handle == nullptr) return 0;
      data_blocks[i] = block;
      if (!read_exactly(file, block.data, length)) return 0;
    }
    position += length;
  }

  if (file_size - position < settings_record_size) return 0;
  if (!read_exactly(file, &run_settings, settings_record_size)) return 0;
  position += settings_record_size;

  // Everything after the record is the string table; it must not be empty.
  uint32_t remaining = file_size - position;
  if (remaining == 0) return 0;
  string_table_memory = locked_memory(remaining);
  if (string_table_memory.handle == nullptr) return 0;
  if (!read_exactly(file, string_table_memory.data, remaining)) return 0;
  parse_string_table(reinterpret_cast<const char*>(string_table_memory.data), remaining, &run_settings,
                     &run_strings, message_table);
  return 1;
}

}  // namespace

int extract_resource_cabinet(const char* cabinet_path) {
  CabinetError error = {};
  CabinetReader* reader = cabinet::create(&plain_callbacks, 1, &error);
  if (reader == nullptr) return 0;

  int handle = _open(cabinet_path, _O_RDONLY | _O_BINARY | _O_SEQUENTIAL, 0);
  if (handle == -1) {
    cabinet::destroy(reader);
    return 0;
  }
  CabinetSummary summary = {};
  int is_cabinet = cabinet::is_cabinet(reader, handle, &summary);
  _close(handle);
  if (!is_cabinet) {
    cabinet::destroy(reader);
    return 0;
  }

  // The reader takes the cabinet as folder (with its backslash) and name.
  char folder[path_capacity];
  char name[path_capacity];
  split_path(folder, sizeof folder, name, sizeof name, cabinet_path);
  int copied = cabinet::copy(reader, name, folder, 0, unpack_notify, nullptr, nullptr);
  int destroyed = cabinet::destroy(reader);
  return copied == 1 && destroyed == 1 ? 1 : 0;
}

int extract_setup_data() {
  char temp[path_capacity];
  if (!temp_folder(temp)) return 0;
  // A unique name from the system (which creates the file), made ".dat".
  char path[path_capacity];
  if (GetTempFileNameA(temp, "in", 0, path) == 0) return 0;
  DeleteFileA(path);
  char* dot = std::strrchr(path, '.');
  if (dot == nullptr || static_cast<size_t>(dot - path) + 5 > sizeof path) return 0;
  std::memcpy(dot, ".dat", 5);

  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(10000), "IDR_EXEDATA");
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    CloseHandle(file);
    DeleteFileA(path);
    return 0;
  }
  DWORD size = SizeofResource(nullptr, found);
  DWORD written = 0;
  BOOL wrote = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  CloseHandle(file);
  // (A resource needs no release of its own on Win32.)
  int unpacked = wrote && extract_resource_cabinet(path);
  // The cabinet file is of no further use, whatever the outcome.
  DeleteFileA(path);
  if (!unpacked) return 0;
  lstrcpynA(setup_data_path, last_extracted_path, sizeof setup_data_path);
  return 1;
}

int load_setup_data(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  int loaded = size != INVALID_FILE_SIZE && high == 0 && read_setup_data(file, size);
  CloseHandle(file);
  return loaded;
}

HICON make_block_icon(const uint8_t* block, uint32_t length) {
  IconBlockImage icon;
  if (!parse_icon_block(block, length, &icon)) return nullptr;
  // The icon calls take the bits as writable, though they only read them.
  BYTE* bits = const_cast<BYTE*>(icon.image);
  HICON made = CreateIconFromResourceEx(bits, icon.size, TRUE, 0x00030000, icon.width, icon.height, 0);
  if (made == nullptr && icon.bit_count != 16) made = CreateIconFromResource(bits, icon.size, TRUE, 0x00030000);
  return made;
}

void release_setup_data() {
  for (LoadedDataBlock& block : data_blocks) free_locked(&block);
  free_locked(&string_table_memory);
  // The slots pointed into the string table.
  run_strings = {};
}

void destroy_app_icon() {
  if (app_icon != nullptr) DestroyIcon(app_icon);
  app_icon = nullptr;
}
