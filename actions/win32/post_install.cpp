#include "actions/win32/post_install.h"

#include <windows.h>
#include <ole2.h>

#include <cstring>

#include "actions/win32/com_services.h"
#include "actions/win32/ini_entries.h"
#include "actions/win32/net_assemblies.h"
#include "actions/win32/registry_values.h"
#include "actions/shortcut_lists.h"
#include "actions/win32/shortcuts.h"
#include "actions/win32/system_path.h"
#include "actions/win32/uninstaller_files.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "base/win32/user_answers.h"

namespace {

int is_filled(const char* text) { return text != nullptr && text[0] != '\0'; }

void log_action(const char* name, int result) { log_line("action %s: %s", name, result ? "done" : "failed"); }

// Each item up to its '|', cut in place; the text after the last '|' is
// not an item.
void for_each_item(char* list, int (*action)(char* item)) {
  // "a;Y|b;N|c" calls the action with "a;Y" and "b;N"; "c" has no closing '|' and is dropped. The
  // action's result is ignored, so one failed item does not stop the rest.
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
    const int32_t count =
        list.count == &SettingsRecord::desktop_shortcut_count ? desktop_shortcuts_wanted() : run_settings.*list.count;
    const char* rows = run_strings.*list.rows;
    if (!shortcut_list_applies(&list, count, os_index) || rows == nullptr) continue;
    if (list.kind == list_of_pins) {
      pin_items(rows, count, list.verb_string, list.unpin_verb_string);
      continue;
    }
    char folder[MAX_PATH];
    if (shortcut_list_folder(&list, folder, sizeof folder))
      create_shortcuts(rows, folder, count);
    else
      log_line("shortcuts: %d not made (no folder)", static_cast<int>(count));
  }
}

}  // namespace

void register_com_server_list(char* list) { for_each_item(list, register_com_server); }
void install_service_list(char* list) { for_each_item(list, install_service); }

void run_post_install_actions() {
  if (post_install_done) return;
  post_install_done = 1;
  log_step("post-install actions", "start");
  HRESULT ole = OleInitialize(nullptr);  // a failure only makes the shortcuts fail
  if (is_filled(run_strings.path_folders)) update_system_path();
  create_shortcut_lists();
  if (SUCCEEDED(ole)) OleUninitialize();
  const int uninstaller = write_uninstaller_files();
  if (run_settings.create_uninstaller) log_action("uninstaller files", uninstaller);
  const int ini = update_ini_file();
  if (is_filled(run_strings.ini_entries))
    log_line("action ini entries: %s", run_settings.ini_file_path[0] == '\0' ? "no INI file named" : ini ? "done" : "failed");
  if (run_settings.create_uninstaller) log_action("install record", write_uninstaller_record());
  if (is_filled(pending_replacements)) {
    // The continuation run does the rest.
    log_step("post-install actions", "done; the rest waits for the restart");
    return;
  }
  register_com_server_list(com_server_list.text);
  install_service_list(service_list.text);
  const LoadedDataBlock& registry = data_blocks[registry_block];
  if (registry.data != nullptr && registry.length != 0) apply_registry_list();
  if (is_filled(dotnet_list)) log_action(".NET assemblies", register_net_assemblies());
  log_step("post-install actions", "done");
}
