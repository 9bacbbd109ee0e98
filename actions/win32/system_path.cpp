#include "actions/win32/system_path.h"

#include <windows.h>

#include <cstdlib>

#include "actions/path_rules.h"
#include "actions/win32/registry_values.h"
#include "base/win32/folder_tokens.h"
#include "base/windows_versions.h"
#include "base/win32/path_helpers.h"
#include "base/win32/registry_access.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"
#include "install/win32/install_recorder.h"

namespace {

const char environment_key[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

}  // namespace

char* read_system_path(int view64) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, environment_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      full_registry_access(view64), nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  DWORD size = 0;
  char* value = nullptr;
  if (RegQueryValueExA(key, "Path", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // Registry text need not end in a NUL, so one zeroed byte is added: 10 bytes of data get an
    // 11-byte block.
    value = static_cast<char*>(std::calloc(size + 1, 1));
    // The query overwrites its size argument. If the value has grown since the first call, the
    // second one fails and the result is null.
    DWORD got = size;
    if (value != nullptr &&
        RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &got) != ERROR_SUCCESS) {
      std::free(value);
      value = nullptr;
    }
  }
  RegCloseKey(key);
  return value;
}

int expand_path_in_place(char* text, int* redirect) {
  return expand_path_text(text, expand_path_capacity, expand_run_token, nullptr, redirect, ansi_lead_byte);
}

void update_system_path() {
  const char* entries = run_strings.path_folders;
  if (entries == nullptr || entries[0] == '\0') return;
  int view64 = run_settings.is_64bit_package != 0;
  char* old_value = read_system_path(view64);
  SystemPathUpdate update = build_system_path(old_value, entries, run_settings.path_insert_mode, expand_run_token,
                                              nullptr, ansi_lead_byte);
  if (update.changed) record_path_change(old_value, byte_buffer_text(&update.value), view64);
  std::free(old_value);
  log_line("action system path: %s", update.changed ? "changed" : "unchanged");
  if (update.changed) {
    const char* value = byte_buffer_text(&update.value);
    if (update.expandable) set_expandable_string_value(HKEY_LOCAL_MACHINE, environment_key, "Path", value, view64);
    else set_string_value(HKEY_LOCAL_MACHINE, environment_key, "Path", value, view64);
  }
  byte_buffer_release(&update.value);
  if (!update.changed) return;
  // Windows 2000 and later: sent as Unicode, which every window there can
  // take (Wine's broadcast passes an ANSI text on unconverted).
  if (os_index >= windows_2000)
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 100, nullptr);
}
