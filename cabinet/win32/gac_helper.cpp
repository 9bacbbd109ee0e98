// The helper program for .NET assembly registration, carried in "IDR_GAC".
#include <windows.h>

#include <cstdio>

#include "cabinet/payload.h"
#include "driver/run_state.h"
#include "driver/setup_data_loader.h"

// Unpacks the helper by way of a temporary file: the resource is written under a unique name
// ending in ".exe", extract_resource_cabinet opens that file, and last_extracted_path is then
// copied to the caller. `program` must hold MAX_PATH bytes and is written only when 1 is returned.
int extract_gac_helper(char* program) {
  char temp_folder[MAX_PATH], cabinet[MAX_PATH + 8];
  if (GetTempPathA(sizeof(temp_folder), temp_folder) == 0) return 0;
  if (GetTempFileNameA(temp_folder, "gac", 0, cabinet) == 0) return 0;
  // With a unique number of 0, GetTempFileNameA has already created an empty file of this name. It
  // goes, because the name used below has ".exe" added.
  DeleteFileA(cabinet);
  std::snprintf(cabinet + lstrlenA(cabinet), sizeof(cabinet) - static_cast<size_t>(lstrlenA(cabinet)), ".exe");

  HANDLE file = CreateFileA(cabinet, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  HRSRC found = FindResourceExA(nullptr, "IDR_GAC", MAKEINTRESOURCEA(payload_resource_name),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    CloseHandle(file);
    DeleteFileA(cabinet);
    return 0;
  }
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, bytes, SizeofResource(nullptr, found), &written, nullptr);
  // The file was opened without sharing, so it must be closed before the extraction can open it.
  CloseHandle(file);
  const int ok = wrote && extract_resource_cabinet(cabinet);
  DeleteFileA(cabinet);
  if (!ok) return 0;
  std::snprintf(program, MAX_PATH, "%s", last_extracted_path);
  return 1;
}
