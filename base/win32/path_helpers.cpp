#include "base/win32/path_helpers.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

int ansi_lead_byte(unsigned char c) { return IsDBCSLeadByte(c) ? 1 : 0; }

size_t append_path(char* path, size_t capacity, const char* part) {
  return append_path(path, capacity, part, ansi_lead_byte);
}

void split_path(char* folder, size_t folder_capacity, char* name, size_t name_capacity,
                const char* path) {
  split_path(folder, folder_capacity, name, name_capacity, path, ansi_lead_byte);
}

namespace {

int create_one_folder(const char* folder, void*) {
  // Creation is tried without a test beforehand; a parent that exists but may not be written can
  // answer access denied, and the walk must still go on below it.
  if (CreateDirectoryA(folder, nullptr)) return 1;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

}  // namespace

int make_folder_path(const char* path) {
  // A folder that is there already needs no walk (each step of which would
  // ask the file system again).
  const DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also accept a
  // missing path.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  return walk_folder_path(path, ansi_lead_byte, create_one_folder, nullptr);
}

HANDLE create_empty_file(const char* path, DWORD access, DWORD share, DWORD flags, int reset_attributes,
                         int* made_new) {
  HANDLE file = CreateFileA(path, access, share, nullptr, CREATE_NEW, flags, nullptr);
  if (made_new != nullptr) *made_new = file != INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE) return file;
  const DWORD error = GetLastError();
  // Only an existing file leads to the second attempt; any other error returns the invalid handle
  // at once.
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  // CREATE_ALWAYS is refused on a read-only file, and on a hidden or system file whose attributes
  // the call does not repeat.
  if (reset_attributes) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  return CreateFileA(path, access, share, nullptr, CREATE_ALWAYS, flags, nullptr);
}

int delete_folder_tree(const char* folder) {
  // Names that do not fit a path buffer would name other files: leave them.
  const size_t folder_length = strnlen(folder, path_capacity);
  char pattern[path_capacity] = {};
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA entry;
  // Room for a backslash, "*.*", the terminator and one spare byte: with 260 bytes the folder may
  // have 254 characters. A longer one is not searched, and the final RemoveDirectoryA can then
  // take it only if it is empty.
  if (folder_length + 1 + 3 + 2 <= path_capacity) {
    lstrcpynA(pattern, folder, sizeof pattern);
    append_path(pattern, "*.*");
    find = FindFirstFileA(pattern, &entry);
  }
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) {
        continue;
      }
      if (folder_length + 1 + std::strlen(entry.cFileName) + 2 > path_capacity) continue;
      char child[path_capacity] = {};
      lstrcpynA(child, folder, sizeof child);
      append_path(child, entry.cFileName);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) delete_folder_tree(child);
        // The recursive call cannot remove a read-only folder itself, so the attribute is cleared
        // and removal tried again. For a link, which was not entered, this removes the link and
        // leaves its target alone.
        SetFileAttributesA(child, FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryA(child);
      } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) || !DeleteFileA(child)) {
        // Only a read-only file refuses deletion: its attributes are reset
        // (the reset costs a file open, so it is spent only where needed).
        SetFileAttributesA(child, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child);
      }
    } while (FindNextFileA(find, &entry));
    // The search handle must be closed first, as an open one keeps the folder from being removed.
    FindClose(find);
  }
  RemoveDirectoryA(folder);
  return 1;
}

int shell_delete_folder(const char* folder, int allow_undo, HWND owner) {
  char from[path_capacity + 1] = {};  // double-NUL terminated
  // The copy fills at most path_capacity bytes including its NUL, so the extra zeroed byte always
  // ends the name list that the shell expects.
  lstrcpynA(from, folder, path_capacity);

  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = owner;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  if (allow_undo) operation.fFlags |= FOF_ALLOWUNDO;
  const DWORD attributes = GetFileAttributesA(from);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  // A link is left to the shell, because delete_folder_tree lists whatever folder it is given and
  // would empty the link's target.
  if (!allow_undo && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    delete_folder_tree(from);
  }
  // Once the tree is gone there is nothing left to hand to the shell, and that counts as success.
  if (GetFileAttributesA(from) != INVALID_FILE_ATTRIBUTES && SHFileOperationA(&operation) != 0) return 0;

  char parent[path_capacity] = {};
  split_path(parent, sizeof parent, nullptr, 0, from);
  const size_t length = std::strlen(parent);
  // "C:\dir" changes "C:\"; "C:\dir\sub" changes "C:\dir".
  if (length > 1 && parent[length - 1] == '\\' && parent[length - 2] != ':') {
    parent[length - 1] = '\0';
  }
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | SHCNF_FLUSH, parent, nullptr);
  return 1;
}

char* read_whole_file(const char* path, DWORD limit, DWORD* length, int* exists) {
  *length = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (exists != nullptr) *exists = file != INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  char* bytes = nullptr;
  if (size != INVALID_FILE_SIZE && high == 0 && size <= limit) {
    bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    DWORD got = 0;
    // A short read counts as failure, so a caller never gets part of a file.
    if (bytes != nullptr && (!ReadFile(file, bytes, size, &got, nullptr) || got != size)) {
      std::free(bytes);
      bytes = nullptr;
    }
  }
  CloseHandle(file);
  // An empty file gives a buffer holding just the NUL and a length of 0, so null is kept for
  // failure.
  if (bytes != nullptr) {
    bytes[size] = '\0';
    *length = size;
  }
  return bytes;
}

int write_whole_file(const char* path, const void* data, size_t length, DWORD creation) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL ok = length == 0 || WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  return ok && written == length;
}
