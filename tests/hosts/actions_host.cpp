// Test host: runs one post-install action inside a Wine prefix with the run
// state set by hand, and prints what it did, one "key|value|..." a line,
// for the end-to-end tests. Texts come from files so that they may hold
// any byte.
//   registry LISTFILE              apply_registry_list on the list's bytes
//   query ROOT SUBKEY NAME [--64] [--raw]
//                                  a value's type and bytes in hex (--raw: as stored, UTF-16)
//   helpers                        set_string_value, set_expandable_string_value,
//                                  delete_value and root_key_from_name on fixed keys
//   path ENTRIESFILE MODE [--64bit-package] [--os N]
//                                  update_system_path; says whether the
//                                  settings broadcast arrived and prints the value
//   ini PATH INIFILE MODE          update_ini_file (MODE 0 profile, 1 rewrite)
//   uninstaller PATH PROGRAMFILE BLOCKFILE [--files F] [--com F] [--services F]
//               [--dotnet F] [--urls F]
//                                  write_uninstaller_files; a sized list's counter
//                                  is its text length + 7
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/hosts/host_options.h"
#include "actions/win32/ini_entries.h"
#include "actions/win32/registry_values.h"
#include "actions/win32/system_path.h"
#include "actions/win32/uninstaller_files.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_run.h"

namespace {

void start_run_state() {
  probe_system();
  exe_folder_of(exe_folder);
  lstrcpynA(working_folder, "C:\\work\\", sizeof working_folder);
  lstrcpynA(install_folder, "C:\\Inst", sizeof install_folder);
  run_strings.product_name = "Product";
}

// The whole file, with a NUL after it (heap; kept for the run).
char* read_text(const char* path, uint32_t* length) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::printf("error|cannot read %s\n", path);
    std::exit(2);
  }
  std::string data;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, got);
  std::fclose(f);
  char* text = static_cast<char*>(std::calloc(data.size() + 1, 1));
  std::memcpy(text, data.data(), data.size());
  if (length != nullptr) *length = static_cast<uint32_t>(data.size());
  return text;
}

// A data block in locked movable global memory, as the loader keeps it.
void load_block(int index, const char* path, int add_nul) {
  uint32_t length = 0;
  char* text = read_text(path, &length);
  length += add_nul ? 1 : 0;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, length);
  auto* data = static_cast<uint8_t*>(GlobalLock(handle));
  std::memcpy(data, text, length);
  std::free(text);
  data_blocks[index] = {handle, data, length};
}

void print_value(DWORD type, const std::string& bytes) {
  std::printf("value|%lu|", static_cast<unsigned long>(type));
  for (char byte : bytes) std::printf("%02x", static_cast<unsigned char>(byte));
  std::printf("\n");
}

// The value as the system stores it (RegQueryValueExW: strings in UTF-16,
// nothing added), with --raw; else through RegQueryValueExA.
int query_raw(HKEY key, const char* name) {
  wchar_t wide[256] = {};
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 255);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, wide, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    std::printf("value|missing\n");
    return 0;
  }
  std::string bytes(size, '\0');
  RegQueryValueExW(key, wide, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  bytes.resize(size);
  print_value(type, bytes);
  return 0;
}

int query(const char* root_name, const char* subkey, const char* name, int view64, int raw) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root_key_from_name(root_name), subkey, 0, KEY_READ | (view64 ? KEY_WOW64_64KEY : 0), &key) !=
      ERROR_SUCCESS) {
    std::printf("value|missing-key\n");
    return 0;
  }
  if (raw) {
    query_raw(key, name);
    RegCloseKey(key);
    return 0;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    std::printf("value|missing\n");
    RegCloseKey(key);
    return 0;
  }
  std::string bytes(size, '\0');
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  RegCloseKey(key);
  bytes.resize(size);
  print_value(type, bytes);
  return 0;
}

int helpers() {
  const char* names[] = {"HKEY_CLASSES_ROOT", "hkey_local_machine", "HKEY_CURRENT_USER", "HKEY_USERS",
                         "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA", "HKLM"};
  for (const char* n : names)
    std::printf("root|%s|%lx\n", n, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(root_key_from_name(n))));
  const char* key = "Software\\PendrelTest\\Helpers";
  set_string_value(HKEY_CURRENT_USER, key, "Plain", "C:\\a b", 0);
  set_expandable_string_value(HKEY_CURRENT_USER, key, "Expand", "%SystemRoot%\\x", 0);
  set_string_value(HKEY_CURRENT_USER, key, "Gone", "x", 0);
  set_string_value(HKEY_CURRENT_USER, key, "Kept", "x", 0);
  delete_value(HKEY_CURRENT_USER, key, "Gone", 0);
  delete_value(HKEY_CURRENT_USER, key, "", 0);
  delete_value(nullptr, key, "Kept", 0);
  delete_value(HKEY_CURRENT_USER, "", "Kept", 0);
  delete_value(HKEY_CURRENT_USER, "Software\\PendrelTest\\Missing", "Kept", 0);
  set_string_value(HKEY_LOCAL_MACHINE, "Software\\PendrelTest\\View", "Bits", "64", 1);
  set_string_value(HKEY_LOCAL_MACHINE, "Software\\PendrelTest\\View", "Bits", "32", 0);
  std::printf("helpers|done\n");
  return 0;
}

std::string broadcast_text;

// A Unicode window, as most programs that listen for the change are: it
// receives the text as the system passes it on.
LRESULT CALLBACK listener(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETTINGCHANGE) {
    broadcast_text = "(null)";
    if (lparam != 0) {
      char text[256] = {};
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(lparam), -1, text, sizeof text - 1, nullptr,
                          nullptr);
      broadcast_text = text;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int path(int argc, char** argv) {
  run_strings.path_folders = read_text(argv[2], nullptr);
  run_settings.path_insert_mode = std::atoi(argv[3]);
  run_settings.is_64bit_package = has_flag(argc, argv, "--64bit-package");
  if (const char* os = option(argc, argv, "--os")) os_index = std::atoi(os);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = listener;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PendrelPathListener";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                wc.hInstance, nullptr);
  update_system_path();
  DestroyWindow(window);
  std::printf("broadcast|%s\n", broadcast_text.empty() ? "none" : broadcast_text.c_str());
  char* value = read_system_path(run_settings.is_64bit_package);
  std::printf("path|%s\n", value != nullptr ? value : "(none)");
  std::free(value);
  return 0;
}

int ini(char** argv) {
  lstrcpynA(run_settings.ini_file_path, argv[2], sizeof run_settings.ini_file_path);
  run_strings.ini_entries = read_text(argv[3], nullptr);
  run_settings.ini_merge_mode = std::atoi(argv[4]);
  int result = update_ini_file();
  std::printf("ini|%d|%s\n", result, run_settings.ini_file_path);
  return 0;
}

void load_list(int argc, char** argv, const char* name, CollectedList* list) {
  const char* file = option(argc, argv, name);
  if (file == nullptr) return;
  uint32_t length = 0;
  list->text = read_text(file, &length);
  list->size = length + 7;
}

int uninstaller(int argc, char** argv) {
  run_settings.create_uninstaller = 1;
  lstrcpynA(run_settings.uninstaller_path, argv[2], sizeof run_settings.uninstaller_path);
  if (argv[3][0] != '\0') load_block(uninstaller_program_block, argv[3], 0);
  if (argv[4][0] != '\0') load_block(uninstaller_data_block, argv[4], 0);
  if (const char* files = option(argc, argv, "--files")) run_strings.file_list = read_text(files, nullptr);
  load_list(argc, argv, "--com", &com_server_list);
  load_list(argc, argv, "--services", &service_list);
  load_list(argc, argv, "--urls", &internet_shortcut_list);
  if (const char* dotnet = option(argc, argv, "--dotnet")) dotnet_list = read_text(dotnet, nullptr);
  std::printf("uninstaller|%d\n", write_uninstaller_files());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  start_run_state();
  std::string command = argv[1];
  if (command == "registry" && argc >= 3) {
    load_block(registry_block, argv[2], 1);
    std::printf("registry|%d\n", apply_registry_list());
    return 0;
  }
  if (command == "query" && argc >= 5) return query(argv[2], argv[3], argv[4], has_flag(argc, argv, "--64"), has_flag(argc, argv, "--raw"));
  if (command == "helpers") return helpers();
  if (command == "path" && argc >= 4) return path(argc, argv);
  if (command == "ini" && argc >= 5) return ini(argv);
  if (command == "uninstaller" && argc >= 5) return uninstaller(argc, argv);
  std::printf("error|unknown command\n");
  return 2;
}
