// The payload join: the builder cuts the payload cabinet into numbered
// resources; this writes them back into one file in the working folder.
#include <windows.h>

#include <cstdint>

#include "payload/win32/payload.h"
#include "base/text_format.h"
#include "payload/payload_rules.h"
#include "base/win32/path_helpers.h"
#include "base/win32/resource_cabinet.h"
#include "base/setting_values.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"

namespace {

// The offset in the program file of `size` bytes at `bytes` in this
// program's image, when they lie in one section's raw data; else -1.
int64_t offset_in_program_file(const void* bytes, DWORD size) {
  const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (base == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return -1;
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return -1;
  const BYTE* at = static_cast<const BYTE*>(bytes);
  if (at < base) return -1;
  const uint64_t rva = static_cast<uint64_t>(at - base);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const uint64_t start = section->VirtualAddress;
    if (rva >= start && rva + size <= start + section->SizeOfRawData)
      return static_cast<int64_t>(section->PointerToRawData + (rva - start));
  }
  return -1;
}

// Copies `size` bytes at `offset` of the program file to `file`. Reading
// the file rather than the mapped image keeps the payload's pages out of
// the process's resident memory (they stay in the system's file cache).
// 0 when the program file cannot be read there.
int copy_from_program_file(HANDLE program, int64_t offset, DWORD size, HANDLE file) {
  constexpr DWORD chunk = 1u << 20;
  void* buffer = HeapAlloc(GetProcessHeap(), 0, chunk);
  if (buffer == nullptr) return 0;
  LARGE_INTEGER position;
  position.QuadPart = offset;
  int ok = SetFilePointerEx(program, position, nullptr, FILE_BEGIN) != 0;
  for (DWORD left = size; ok && left != 0;) {
    const DWORD want = left < chunk ? left : chunk;
    DWORD got = 0, written = 0;
    ok = ReadFile(program, buffer, want, &got, nullptr) && got == want;
    if (ok) WriteFile(file, buffer, got, &written, nullptr);
    left -= ok ? got : 0;
  }
  HeapFree(GetProcessHeap(), 0, buffer);
  return ok;
}

// Appends one resource's bytes to `file`, from the program file when it can
// be read (`program` may be INVALID_HANDLE_VALUE), else from the image. 0
// when the resource cannot be loaded or locked. Write errors are not
// checked: a short file fails in the reader.
int append_resource(HANDLE file, HRSRC found, HANDLE program) {
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return 0;
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return 0;
  const DWORD size = SizeofResource(nullptr, found);
  const int64_t offset = program != INVALID_HANDLE_VALUE ? offset_in_program_file(bytes, size) : -1;
  if (offset >= 0) {
    LARGE_INTEGER start = {}, zero = {};
    SetFilePointerEx(file, zero, &start, FILE_CURRENT);
    if (copy_from_program_file(program, offset, size, file)) return 1;
    // A failed read writes the piece again from the image, where it began.
    SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  DWORD written = 0;
  WriteFile(file, bytes, size, &written, nullptr);
  return 1;
}

// This program's own file, for reading; INVALID_HANDLE_VALUE when it cannot
// be opened.
HANDLE open_program_file() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HRSRC find_piece(unsigned number) {
  char type[32];
  format_text(type, sizeof(type), "%s%u", payload_piece_prefix, number);
  return find_package_resource(type);
}

// A search for the file with the system's critical-error boxes suppressed
// (the working folder may be on a removable drive).
int file_is_there(const char* path) {
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  SetErrorMode(old_mode);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return 1;
}

}  // namespace

int join_payload_cabinet(const char* target) {
  char folder[MAX_PATH];
  split_path(folder, sizeof(folder), nullptr, 0, target);
  if (!make_folder_path(folder)) return 0;
  HANDLE file = create_empty_file(target, GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;

  HRSRC piece = find_piece(1);
  int ok = piece != nullptr;
  HANDLE program = ok ? open_program_file() : INVALID_HANDLE_VALUE;
  for (unsigned number = 2; ok && piece != nullptr; ++number) {
    ok = append_resource(file, piece, program);
    if (ok) piece = find_piece(number);
  }
  if (program != INVALID_HANDLE_VALUE) CloseHandle(program);
  CloseHandle(file);
  if (!ok) DeleteFileA(target);
  return ok;
}

uint32_t join_payload_step() {
  if (run_settings.component_menu_mode || run_settings.payload_source != payload_in_resources) return 0;
  const char* first_name = run_strings.cabinet_names;
  if (run_settings.cabinet_count <= 0 || first_name == nullptr || first_name[0] == '\0') return 0;
  if (run_settings.use_extract_folder)
    apply_extract_folder(working_folder, sizeof(working_folder), run_settings.extract_folder, exe_folder);

  char path[MAX_PATH];
  format_text(path, sizeof(path), "%s", working_folder);
  append_path(path, first_name);
  log_step("payload join", "start");
  log_line("payload cabinet: %s", path);
  const uint32_t error = !join_payload_cabinet(path) ? payload_join_error
                         : !file_is_there(path)      ? payload_joined_file_missing
                                                     : 0;
  log_step("payload join", error == 0 ? "done" : "failed");
  return error;
}
