// Test host: runs the stub's probes, folder tokens and DLL loading inside a
// Wine prefix and prints what they give, one "key|value|..." a line, for the
// end-to-end tests. The stub itself carries no such hooks.
//   probes                          the system facts and the common-controls version
//   tokens [--64bit-package] [--use-previous]
//                                   every token through the three expanders
//   text TEXT                       expand_tokens_in_text
//   machine TEXT                    expands TEXT; with the 64-bit mark, switches
//                                   redirection off and reads the PE machine of the file
//   redirect-write PATH [--off]     creates PATH (redirection off with --off)
//   load NAME...                    hardens the DLL search, then load_system_library
//   load-by-name NAME...            hardens, then LoadLibraryA by name
//   plain-load NAME...              LoadLibraryA by name without hardening
//   load-comctl                     hardens, then load_common_controls
//   drives PATH...                  the drive tests of each path
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "checks/win32/system_probes.h"
#include "driver/win32/common_controls.h"
#include "base/win32/drive_tests.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "driver/win32/setup_run.h"

namespace {

void start_run_state(int argc, char** argv) {
  probe_system();
  exe_folder_of(exe_folder);
  lstrcpynA(working_folder, "C:\\work\\", sizeof working_folder);
  lstrcpynA(install_folder, "C:\\Inst", sizeof install_folder);
  lstrcpynA(previous_install_folder, "C:\\Old", sizeof previous_install_folder);
  run_strings.product_name = "Product";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--64bit-package") == 0) run_settings.is_64bit_package = 1;
    if (std::strcmp(argv[i], "--use-previous") == 0) run_settings.use_previous_folder = 1;
  }
}

int print_probes() {
  harden_dll_search();
  load_common_controls();
  std::printf("os_index|%ld\n", static_cast<long>(get_os_index()));
  os_index = get_os_index();
  std::printf("is_admin|%d\n", is_user_admin());
  std::printf("is_wow64|%d\n", is_wow64_process());
  std::printf("disk_query|%d\n", disk_free_space_ex != nullptr ? 1 : 0);
  std::printf("comctl_version|%lu\n", static_cast<unsigned long>(check_common_controls_version()));
  return 0;
}

int print_tokens() {
  for (int i = 0; i < folder_token_count; ++i) {
    const char* name = folder_token_table[i].name;
    int mark = 0;
    const char* folder = expand_folder_token(name, &mark);
    std::printf("general|%s|%s|%d\n", name, folder, mark);

    char setting[64];
    std::snprintf(setting, sizeof setting, "%s\\sub", name);
    resolve_install_folder(setting);
    std::printf("install|%s|%s\n", name, install_folder);
    lstrcpynA(install_folder, "C:\\Inst", sizeof install_folder);

    backup_folder_path[0] = '\0';
    resolve_backup_folder(setting);
    std::printf("backup|%s|%s|%d\n", name, backup_folder_path, backup_folder_is_64bit);
  }
  resolve_install_folder("");
  std::printf("install-empty|%s\n", install_folder);
  return 0;
}

int print_text(const char* text) {
  char out[1024];
  int flag = 0;
  const int fonts = expand_tokens_in_text(text, out, sizeof out, &flag);
  std::printf("text|%s|%d|%d\n", out, flag, fonts);
  return 0;
}

// The machine field of a PE file's header, or 0.
unsigned read_machine(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[4096] = {};
  DWORD got = 0;
  ReadFile(file, header, sizeof header, &got, nullptr);
  CloseHandle(file);
  if (got < 0x40) return 0;
  DWORD offset = 0;
  std::memcpy(&offset, header + 0x3C, 4);
  if (offset + 6 > got) return 0;
  return header[offset + 4] | (header[offset + 5] << 8);
}

int print_machine(const char* text) {
  char path[MAX_PATH];
  int flag = 0;
  expand_tokens_in_text(text, path, sizeof path, &flag);
  if (flag) redirection_off();
  const unsigned machine = read_machine(path);
  const int restored = flag ? redirection_restore() : 0;
  std::printf("machine|%s|%d|0x%x|%d\n", path, flag, machine, restored);
  return 0;
}

int redirect_write(const char* path, bool off) {
  if (off) redirection_off();
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const int written = file != INVALID_HANDLE_VALUE;
  if (written) CloseHandle(file);
  const int restored = off ? redirection_restore() : 0;
  std::printf("written|%d|%d\n", written, restored);
  return written ? 0 : 1;
}

void print_module(const char* name, HMODULE module) {
  char path[MAX_PATH] = {};
  if (module != nullptr) GetModuleFileNameA(module, path, sizeof path);
  std::printf("module|%s|%s\n", name, module != nullptr ? path : "-");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* command = argv[1];
  start_run_state(argc, argv);
  if (std::strcmp(command, "probes") == 0) return print_probes();
  if (std::strcmp(command, "tokens") == 0) return print_tokens();
  if (std::strcmp(command, "text") == 0 && argc > 2) return print_text(argv[2]);
  if (std::strcmp(command, "machine") == 0 && argc > 2) return print_machine(argv[2]);
  if (std::strcmp(command, "redirect-write") == 0 && argc > 2) {
    return redirect_write(argv[2], argc > 3 && std::strcmp(argv[3], "--off") == 0);
  }
  if (std::strcmp(command, "drives") == 0) {
    for (int i = 2; i < argc; ++i) {
      std::printf("drive|%s|%d|%d|%d|%d|%d\n", argv[i], drive_is_removable_or_cdrom(argv[i]),
                  drive_is_removable(argv[i]), drive_is_fixed(argv[i]), drive_is_ready(argv[i]),
                  is_network_path(argv[i]));
    }
    return 0;
  }
  if (std::strcmp(command, "load-comctl") == 0) {
    std::printf("hardening|%d\n", static_cast<int>(harden_dll_search()));
    print_module("comctl32.dll", load_common_controls());
    return 0;
  }
  const bool load = std::strcmp(command, "load") == 0;
  const bool by_name = std::strcmp(command, "load-by-name") == 0;
  const bool plain = std::strcmp(command, "plain-load") == 0;
  if (load || by_name || plain) {
    if (!plain) std::printf("hardening|%d\n", static_cast<int>(harden_dll_search()));
    for (int i = 2; i < argc; ++i) {
      print_module(argv[i], load ? load_system_library(argv[i]) : LoadLibraryA(argv[i]));
    }
    return 0;
  }
  return 2;
}
