// The normal run, from the start to the install folder. The steps after
// it (previous installation, payload, windows, wizard, installation,
// finish) are not built yet: the run goes on to the full clean-up.
#include <windows.h>

#include "payload/win32/payload.h"
#include "base/win32/folder_tokens.h"
#include "base/win32/path_helpers.h"
#include "driver/run_folder_name.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "base/win32/system_library.h"
#include "actions/win32/post_install.h"
#include "install/win32/install.h"
#include "ui/message_layout.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// Common controls 4.72 and older cannot show the Wizard97 and Aero styles.
constexpr uint32_t last_classic_only_version = 0x00040048;

// The dated folder of this run in the system temporary folder. It stays
// empty when the temporary folder cannot be named, so that nothing is made
// (or later deleted) relative to the current folder.
void make_run_temp_folder() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  RunTime time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  char name[32];
  run_folder_name(time, name, sizeof name);

  DWORD length = GetTempPathA(sizeof run_temp_folder, run_temp_folder);
  if (length == 0 || length >= sizeof run_temp_folder) {
    run_temp_folder[0] = '\0';
    return;
  }
  append_path(run_temp_folder, name);
  // Not checked: the steps that use the folder fail on their own.
  make_folder_path(run_temp_folder);
}

void choose_working_folder() {
  const char* folder = run_settings.component_menu_mode != 0 ? exe_folder : run_temp_folder;
  if (run_settings.payload_source == payload_uncompressed && run_settings.volume_count == 0) folder = exe_folder;
  lstrcpynA(working_folder, folder, sizeof working_folder);
}

}  // namespace

int normal_run() {
  // 1. The rich-edit library for the page texts, by full path.
  rich_edit_library = load_system_library("RICHED32.DLL");
  bold_font = CreateFontA(15, 0, 0, 0, 700, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  main_window = GetDesktopWindow();

  // 2-3. The setup data. Nothing of it can be shown before it is loaded.
  if (!extract_setup_data()) {
    show_early_internal_error(internal_error_extract);
    return 0;
  }
  if (!load_setup_data(setup_data_path)) {
    show_early_internal_error(internal_error_load);
    return 0;
  }

  // 4. A 64-bit package on 32-bit Windows (the unpacked file stays).
  if (!is_wow64 && run_settings.is_64bit_package != 0) {
    show_message(message_needs_64bit_windows, main_window);
    return 0;
  }

  // 5-7. The file is no longer needed; fonts and the wizard style.
  DeleteFileA(setup_data_path);
  if (run_settings.use_custom_font != 0) custom_font_handle = create_custom_font(&run_settings);
  if (comctl_version == 0xFFFFFFFF || comctl_version <= last_classic_only_version) run_settings.wizard_style = wizard_classic;

  // 8-10. The folders of the run.
  make_run_temp_folder();
  exe_folder_of(exe_folder);
  choose_working_folder();
  const bool own_folder = is_admin || run_settings.user_destination_folder[0] == '\0';
  resolve_install_folder(own_folder ? run_settings.destination_folder : run_settings.user_destination_folder);

  // 13. The payload's pieces become one cabinet in the working folder.
  const uint32_t join_error = join_payload_step();
  if (join_error != 0) {
    show_message(message_internal_error, main_window, join_error);
    return partial_clean_up();
  }

  // 16, install without wizard, as far as it is built: a package without
  // pages installs its files at once and then changes the system. (The
  // windows, the wizard, the restart question and the finish step come here
  // once they exist.)
  if (run_settings.page_count == 0) {
    sheet_window = main_window;
    if (install_files(main_window)) {
      run_post_install_actions();
    }
  }

  return full_clean_up();
}
