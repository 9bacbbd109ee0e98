// Test host for the shell side of the post-install actions: packed by
// pendrel-pack like the stub (it carries the stub's resources), it loads
// its own setup data, sets the run state as the driver would and calls one
// operation, printing one "key|value" a line:
//   post-install [--pending] [--twice] [--com LIST] [--services LIST] [--dotnet LIST]
//                                 run_post_install_actions (twice with --twice)
//                                 with the collected lists given; prints the
//                                 internet-shortcut list afterwards
//   folders                       the folder of every shortcut list
//   com ITEM                      register_com_server
//   service ITEM                  install_service
//   query-service NAME            QueryServiceConfigA of that service
//   dotnet LIST                   register_net_assemblies with that list
//   verbs PATH                    the shell's verbs of a file, by name
//   string N                      SHELL32 string N
//   find-string TEXT              the first SHELL32 string number whose text is TEXT
//   verb PATH N                   invoke_shell_verb
// Without the setup data resource the settings stay zero. The install folder is
// C:\Inst unless the setup data names one (then the driver's rule chooses it).
#include <windows.h>
#include <oleauto.h>
#include <shldisp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/hosts/host_options.h"
#include "actions/win32/com_services.h"
#include "actions/win32/net_assemblies.h"
#include "actions/win32/post_install.h"
#include "actions/win32/shell_dispatch.h"
#include "actions/shortcut_lists.h"
#include "actions/win32/shortcuts.h"
#include "base/win32/path_helpers.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"

namespace {

void start_run_state() {
  probe_system();
  exe_folder_of(exe_folder);
  char setup_data_file[path_capacity];
  if (extract_setup_data(setup_data_file) && load_setup_data(setup_data_file)) DeleteFileA(setup_data_file);
  lstrcpynA(install_folder, "C:\\Inst", sizeof install_folder);
  if (run_settings.destination_folder[0] != '\0') choose_install_folder();
  std::printf("os_index|%ld\ninstall_folder|%s\n", static_cast<long>(os_index), install_folder);
}

int post_install(int argc, char** argv) {
  if (const char* list = option(argc, argv, "--com")) com_server_list.text = heap_copy(list);
  if (const char* list = option(argc, argv, "--services")) service_list.text = heap_copy(list);
  if (const char* list = option(argc, argv, "--dotnet")) dotnet_list = heap_copy(list);
  if (has_flag(argc, argv, "--pending")) pending_replacements = heap_copy("C:\\Inst\\busy.dll|");
  run_post_install_actions();
  if (has_flag(argc, argv, "--twice")) run_post_install_actions();
  std::printf("internet_shortcuts|%s|%lu\n", internet_shortcut_list.text ? internet_shortcut_list.text : "",
              static_cast<unsigned long>(internet_shortcut_list.size));
  std::printf("com_list_after|%s\n", com_server_list.text ? com_server_list.text : "");
  const LoadedDataBlock& registry = data_blocks[registry_block];
  std::printf("registry_block|%.*s\n", static_cast<int>(registry.length),
              registry.data ? reinterpret_cast<const char*>(registry.data) : "");
  return 0;
}

int print_folders() {
  OleInitialize(nullptr);
  for (const ShortcutListInfo& list : shortcut_lists) {
    if (list.kind != list_of_shortcuts) continue;
    char folder[MAX_PATH];
    if (shortcut_list_folder(&list, folder, sizeof folder))
      std::printf("folder|%s|%s\n", list.name, folder);
    else
      std::printf("folder|%s|-\n", list.name);
  }
  OleUninitialize();
  return 0;
}

int query_service(const char* name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenServiceA(manager, name, SERVICE_QUERY_CONFIG) : nullptr;
  if (service == nullptr) {
    std::printf("service|none\n");
    if (manager) CloseServiceHandle(manager);
    return 0;
  }
  static BYTE buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  DWORD needed = 0;
  if (QueryServiceConfigA(service, config, sizeof buffer, &needed)) {
    std::printf("type|%lu\nstart|%lu\nerror|%lu\nbinary|%s\naccount|%s\ndisplay|%s\n",
                config->dwServiceType, config->dwStartType, config->dwErrorControl,
                config->lpBinaryPathName ? config->lpBinaryPathName : "",
                config->lpServiceStartName ? config->lpServiceStartName : "",
                config->lpDisplayName ? config->lpDisplayName : "");
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return 0;
}

// The verbs that the shell offers for a file, through the same objects
// that invoke_shell_verb uses.
int print_verbs(const char* path) {
  CoInitialize(nullptr);
  char folder[MAX_PATH], file[MAX_PATH];
  split_path(folder, sizeof folder, file, sizeof file, path);
  WCHAR wide_folder[MAX_PATH], wide_file[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, folder, -1, wide_folder, MAX_PATH);
  MultiByteToWideChar(CP_ACP, 0, file, -1, wide_file, MAX_PATH);
  IShellDispatch* shell = nullptr;
  HRESULT created = CoCreateInstance(clsid_shell, nullptr, CLSCTX_INPROC_SERVER, iid_shell_dispatch,
                                     reinterpret_cast<void**>(&shell));
  std::printf("dispatch|%d\n", SUCCEEDED(created) ? 1 : 0);
  if (FAILED(created)) return 0;
  VARIANT where;
  VariantInit(&where);
  where.vt = VT_BSTR;
  where.bstrVal = SysAllocString(wide_folder);
  Folder* folder_object = nullptr;
  HRESULT found = shell->NameSpace(where, &folder_object);
  std::printf("namespace|%d\n", SUCCEEDED(found) && folder_object ? 1 : 0);
  if (SUCCEEDED(found) && folder_object) {
    BSTR name = SysAllocString(wide_file);
    FolderItem* item = nullptr;
    HRESULT parsed = folder_object->ParseName(name, &item);
    std::printf("item|%d\n", SUCCEEDED(parsed) && item ? 1 : 0);
    if (SUCCEEDED(parsed) && item) {
      FolderItemVerbs* verbs = nullptr;
      HRESULT listed = item->Verbs(&verbs);
      std::printf("verbs|%d\n", SUCCEEDED(listed) && verbs ? 1 : 0);
      if (SUCCEEDED(listed) && verbs) {
        long count = 0;
        verbs->get_Count(&count);
        for (long i = 0; i < count; ++i) {
          VARIANT index;
          VariantInit(&index);
          index.vt = VT_I4;
          index.lVal = i;
          FolderItemVerb* verb = nullptr;
          if (SUCCEEDED(verbs->Item(index, &verb)) && verb) {
            BSTR verb_name = nullptr;
            verb->get_Name(&verb_name);
            char text[MAX_PATH] = {};
            if (verb_name) WideCharToMultiByte(CP_ACP, 0, verb_name, -1, text, sizeof text, nullptr, nullptr);
            std::printf("verb|%ld|%s\n", i, text);
            SysFreeString(verb_name);
            verb->Release();
          }
        }
        verbs->Release();
      }
      item->Release();
    }
    SysFreeString(name);
    folder_object->Release();
  }
  VariantClear(&where);
  shell->Release();
  CoUninitialize();
  return 0;
}

int print_shell32_string(unsigned number) {
  HMODULE shell32 = LoadLibraryA("SHELL32.DLL");
  char text[MAX_PATH] = {};
  int length = shell32 ? LoadStringA(shell32, number, text, sizeof text) : 0;
  std::printf("string|%u|%d|%s\n", number, length, text);
  return 0;
}

int find_shell32_string(const char* wanted) {
  HMODULE shell32 = LoadLibraryA("SHELL32.DLL");
  for (unsigned number = 0; shell32 != nullptr && number < 65536; ++number) {
    char text[MAX_PATH] = {};
    if (LoadStringA(shell32, number, text, sizeof text) > 0 && std::strcmp(text, wanted) == 0) {
      std::printf("found|%u\n", number);
      return 0;
    }
  }
  std::printf("found|none\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  start_run_state();
  const char* mode = argv[1];
  int result = 0;
  if (std::strcmp(mode, "post-install") == 0) return post_install(argc, argv);
  if (std::strcmp(mode, "folders") == 0) return print_folders();
  if (std::strcmp(mode, "query-service") == 0 && argc > 2) return query_service(argv[2]);
  if (std::strcmp(mode, "verbs") == 0 && argc > 2) return print_verbs(argv[2]);
  if (std::strcmp(mode, "string") == 0 && argc > 2) return print_shell32_string(std::strtoul(argv[2], nullptr, 10));
  if (std::strcmp(mode, "find-string") == 0 && argc > 2) return find_shell32_string(argv[2]);
  if (std::strcmp(mode, "com") == 0 && argc > 2) {
    char* item = heap_copy(argv[2]);
    result = register_com_server(item);
    std::free(item);
  } else if (std::strcmp(mode, "service") == 0 && argc > 2) {
    char* item = heap_copy(argv[2]);
    result = install_service(item);
    std::free(item);
  } else if (std::strcmp(mode, "dotnet") == 0 && argc > 2) {
    dotnet_list = heap_copy(argv[2]);
    result = register_net_assemblies();
  } else if (std::strcmp(mode, "verb") == 0 && argc > 3) {
    result = invoke_shell_verb(argv[2], std::strtoul(argv[3], nullptr, 10));
  } else {
    return 2;
  }
  std::printf("result|%d\n", result);
  return 0;
}
