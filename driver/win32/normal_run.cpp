// The normal run, from the start to the install folder. The steps after
// it (previous installation, payload, windows, wizard, installation,
// finish) are not built yet: the run goes on to the full clean-up.
#include <windows.h>

#include "actions/win32/post_install.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "base/win32/system_library.h"
#include "driver/win32/setup_data_loader.h"
#include "driver/win32/setup_run.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "ui/win32/show_message.h"
#include "ui/win32/window_layout.h"

namespace {

// Common controls 4.72 and older cannot show the Wizard97 and Aero styles.
constexpr uint32_t last_classic_only_version = 0x00040048;

// What the wizard's pages draw with: the rich-edit library for the page
// texts, by full path, and the frame's bold font for its branding text.
void open_page_resources() {
  rich_edit_library = load_system_library("RICHED32.DLL");
  bold_font = CreateFontA(15, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

// The setup data, unpacked into `path` and loaded. Nothing of it can be
// shown before it is loaded, so a failure is the plain internal-error box.
// 1 or 0.
int load_package_setup_data(char (&path)[path_capacity]) {
  if (!extract_setup_data(path)) {
    show_early_internal_error(internal_error_extract);
    return 0;
  }
  if (!load_setup_data(path)) {
    show_early_internal_error(internal_error_load);
    return 0;
  }
  return 1;
}

// The package's custom font, and the classic wizard where the common
// controls are too old for the others.
void apply_look_settings() {
  if (run_settings.use_custom_font != 0) custom_font_handle = create_custom_font(&run_settings);
  if (comctl_version == comctl_version_not_read || comctl_version <= last_classic_only_version)
    run_settings.wizard_style = wizard_classic;
}

void choose_run_folders() {
  make_run_temp_folder();
  exe_folder_of(exe_folder);
  choose_working_folder(run_temp_folder);
  choose_install_folder();
}

// A package without pages installs its files at once and then changes the
// system. (The windows, the wizard, the restart question and the finish
// step come here once they exist.) There is no sheet: sheet_window stays
// null, so that the message pump offers the desktop no sheet messages.
void install_without_wizard() {
  if (install_files(main_window)) run_post_install_actions();
}

}  // namespace

int normal_run() {
  open_page_resources();
  main_window = GetDesktopWindow();
  char setup_data_file[path_capacity];
  if (!load_package_setup_data(setup_data_file)) return 0;

  // A 64-bit package on 32-bit Windows stops here (the unpacked file stays).
  if (!is_wow64 && run_settings.is_64bit_package != 0) {
    show_message(message_needs_64bit_windows, main_window);
    return 0;
  }
  DeleteFileA(setup_data_file);
  apply_look_settings();
  choose_run_folders();

  // The payload's pieces become one cabinet in the working folder.
  const uint32_t join_error = join_payload_step();
  if (join_error != 0) {
    show_message(message_internal_error, main_window, join_error);
    return partial_clean_up();
  }

  const uint32_t page_texts_error = page_texts_step();
  if (page_texts_error != 0) {
    show_message(message_internal_error, main_window, page_texts_error);
    return partial_clean_up();
  }

  if (run_settings.page_count == 0) install_without_wizard();
  return full_clean_up();
}
