#include "base/win32/cabinet_callbacks.h"

#include <windows.h>

#include <io.h>

namespace {

// The reader never asks for 0 bytes; HeapAlloc would give a block for that too.
void* heap_alloc(void*, uint32_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void heap_free(void*, void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
int file_open(void*, const char* path, int flags, int mode) { return _open(path, flags, mode); }
int32_t file_read(void* context, int handle, void* buffer, uint32_t count) {
  const int32_t got = _read(handle, buffer, count);
  const CabinetReadWatch* watch = static_cast<const CabinetReadWatch*>(context);
  if (got > 0 && watch != nullptr) watch->bytes_read(watch->owner, static_cast<uint32_t>(got));
  return got;
}
int32_t file_write(void* context, int handle, const void* buffer, uint32_t count) {
  const int32_t got = _write(handle, buffer, count);
  const CabinetReadWatch* watch = static_cast<const CabinetReadWatch*>(context);
  if (got == static_cast<int32_t>(count) || watch == nullptr || watch->write_failed == nullptr) return got;
  return watch->write_failed(watch->owner, handle, buffer, count, got);
}
int file_close(void*, int handle) { return _close(handle); }
int32_t file_seek(void*, int handle, int32_t offset, int origin) { return _lseek(handle, offset, origin); }

}  // namespace

CabinetCallbacks stub_cabinet_callbacks(const CabinetReadWatch* watch) {
  // The const is cast away only to fit the context; file_read restores it.
  return CabinetCallbacks{const_cast<CabinetReadWatch*>(watch), heap_alloc, heap_free, file_open, file_read,
                          file_write,                          file_close, file_seek};
}
