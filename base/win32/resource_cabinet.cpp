#include "base/win32/resource_cabinet.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "base/win32/cabinet_callbacks.h"
#include "base/win32/path_helpers.h"
#include "cabinet/cabinet_reader.h"
#include "cabinet/entry_name.h"

namespace {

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
// under its stored name; nothing else is handled. The context is the
// caller's last-path buffer.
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
      std::memcpy(static_cast<char*>(n->context), path, folder_length + name_length + 1);
      return _open(path, _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    }
    case file_end:
      _close(n->handle);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

HRSRC find_package_resource(const char* type) {
  return FindResourceExA(nullptr, type, MAKEINTRESOURCEA(package_resource_name),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

int unique_temp_name(const char* prefix, char (&out)[path_capacity]) {
  char folder[path_capacity];
  if (!temp_folder(folder)) return 0;
  if (GetTempFileNameA(folder, prefix, 0, out) == 0) return 0;
  DeleteFileA(out);
  return 1;
}

int write_package_resource(const char* type, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  HRSRC found = find_package_resource(type);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  DWORD size = bytes != nullptr ? SizeofResource(nullptr, found) : 0;
  DWORD written = 0;
  // (A resource needs no release of its own on Win32.)
  BOOL wrote = bytes != nullptr && WriteFile(file, bytes, size, &written, nullptr) && written == size;
  CloseHandle(file);
  if (!wrote) DeleteFileA(path);
  return wrote ? 1 : 0;
}

int extract_resource_cabinet(const char* cabinet_path, char (&last_path)[path_capacity]) {
  last_path[0] = '\0';
  CabinetError error = {};
  const CabinetCallbacks callbacks = stub_cabinet_callbacks(nullptr);
  CabinetReader* reader = cabinet::create(&callbacks, &error);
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
  int copied = cabinet::copy(reader, name, folder, unpack_notify, nullptr, last_path);
  int destroyed = cabinet::destroy(reader);
  return copied == 1 && destroyed == 1 ? 1 : 0;
}
