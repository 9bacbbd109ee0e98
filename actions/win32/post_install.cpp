#include "actions/post_install.h"

#include <windows.h>
#include <ole2.h>

#include <cstring>

#include "actions/com_services.h"
#include "actions/net_assemblies.h"
#include "actions/row_text.h"
#include "actions/shortcut_lists.h"
#include "actions/shortcuts.h"
#include "driver/path_helpers.h"
#include "driver/run_state.h"

// The registry, INI, Path and uninstaller modules' operations.
void update_system_path();
void expand_path_in_place(char* text, int* redirection);
int apply_ini_entries_with_profile_api();
int apply_ini_entries_by_rewrite();
int write_uninstaller_files();
int apply_registry_list();

namespace {

int is_filled(const char* text) { return text != nullptr && text[0] != '\0'; }

// Each item up to its '|', cut in place; the text after the last '|' is
// not an item.
void for_each_item(char* list, int (*action)(char* item)) {
  if (list == nullptr) return;
  char* at = list;
  for (char* end = std::strchr(at, '|'); end != nullptr; end = std::strchr(at, '|')) {
    *end = '\0';
    action(at);
    at = end + 1;
  }
}

void create_shortcut_lists() {
  for (const ShortcutListInfo& list : shortcut_lists) {
    const int32_t count = run_settings.*list.count;
    const char* rows = run_strings.*list.rows;
    if (!shortcut_list_applies(&list, count, os_index) || rows == nullptr) continue;
    if (list.kind == list_of_pins) {
      pin_items(rows, count, list.verb_string);
      continue;
    }
    char folder[MAX_PATH];
    if (shortcut_list_folder(&list, folder, sizeof folder)) create_shortcuts(rows, folder, count);
  }
}

// The INI file's token is expanded into the settings record itself, so the
// record saved later holds the expanded path.
void apply_ini_step() {
  if (!is_filled(run_strings.ini_entries) || run_settings.ini_file_path[0] == '\0') return;
  char path[512];
  lstrcpynA(path, run_settings.ini_file_path, sizeof path);
  int redirection = 0;
  expand_path_in_place(path, &redirection);
  if (!copy_row_field(path, std::strlen(path), run_settings.ini_file_path, sizeof run_settings.ini_file_path))
    return;
  char folder[MAX_PATH];
  split_path(folder, sizeof folder, nullptr, 0, run_settings.ini_file_path);
  make_folder_path(folder);
  if (run_settings.ini_merge_mode)
    apply_ini_entries_by_rewrite();
  else
    apply_ini_entries_with_profile_api();
}

}  // namespace

void register_com_server_list(char* list) { for_each_item(list, register_com_server); }
void install_service_list(char* list) { for_each_item(list, install_service); }

void run_post_install_actions() {
  if (post_install_done) return;
  post_install_done = 1;
  HRESULT ole = OleInitialize(nullptr);  // a failure only makes the shortcuts fail
  if (is_filled(run_strings.path_folders)) update_system_path();
  create_shortcut_lists();
  if (SUCCEEDED(ole)) OleUninitialize();
  write_uninstaller_files();
  apply_ini_step();
  if (is_filled(pending_replacements)) return;  // the continuation run does the rest
  register_com_server_list(com_server_list);
  install_service_list(service_list);
  if (registry_list != nullptr && registry_list_length != 0) apply_registry_list();
  if (is_filled(assembly_list)) register_net_assemblies();
}
