// The payload join: the builder cuts the payload cabinet into numbered
// resources; this writes them back into one file in the working folder.
#include <windows.h>

#include <cstdio>

#include "cabinet/payload.h"
#include "cabinet/payload_rules.h"
#include "driver/path_helpers.h"
#include "driver/run_state.h"

namespace {

// Appends one resource's bytes to `file`. 0 when it cannot be loaded or
// locked. Write errors are not checked: a short file fails in the reader.
int append_resource(HANDLE file, HRSRC found) {
  HGLOBAL loaded = LoadResource(nullptr, found);
  if (loaded == nullptr) return 0;
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return 0;
  DWORD written = 0;
  WriteFile(file, bytes, SizeofResource(nullptr, found), &written, nullptr);
  return 1;
}

HRSRC find_piece(unsigned number) {
  char type[32];
  std::snprintf(type, sizeof(type), "%s%u", "IDR_CAB", number);
  return FindResourceExA(nullptr, type, MAKEINTRESOURCEA(payload_resource_name),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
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
  HANDLE file = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;

  HRSRC piece = find_piece(1);
  int ok = piece != nullptr;
  for (unsigned number = 2; ok && piece != nullptr; ++number) {
    ok = append_resource(file, piece);
    if (ok) piece = find_piece(number);
  }
  CloseHandle(file);
  if (!ok) DeleteFileA(target);
  return ok;
}

uint32_t join_payload_step() {
  if (run_settings.component_menu_mode || run_settings.payload_source != 0) return 0;
  const char* first_name = run_strings.cabinet_names;
  if (run_settings.cabinet_count <= 0 || first_name == nullptr || first_name[0] == '\0') return 0;
  if (run_settings.use_extract_folder)
    apply_extract_folder(working_folder, sizeof(working_folder), run_settings.extract_folder, exe_folder);

  char path[MAX_PATH];
  std::snprintf(path, sizeof(path), "%s", working_folder);
  append_path(path, first_name);
  if (!join_payload_cabinet(path)) return 97;
  if (!file_is_there(path)) return 96;
  return 0;
}
