// Named values of the settings whose numbers choose a behaviour, for the
// stub, the builder and the tests alike. Portable.
#pragma once

#include <cstdint>

// payload_source: where the payload files come from. Any other value takes
// the files from the working folder as they are.
enum PayloadSource : int32_t {
  payload_in_resources = 0,    // the embedded payload pieces (payload_piece_prefix)
  payload_in_cabinets = 1,     // cabinet files beside the executable or on removable volumes
  payload_uncompressed = 3,    // uncompressed files, volume by volume
};

// replace_mode: what happens to an existing destination file (negative
// values count as replace_overwrite).
enum ReplaceMode : int32_t {
  replace_overwrite = 0,
  replace_keep = 1,
  replace_keep_if_newer = 2,
  replace_ask = 3,
  replace_ask_if_newer_or_read_only = 4,
};

// wizard_style: the variant of the wizard.
enum WizardStyle : int32_t {
  wizard_classic = 0,
  wizard_97_plain_ends = 1,  // Wizard97, headers hidden on the welcome, complete and choose pages
  wizard_97 = 2,
  wizard_aero = 3,
};

// path_insert_mode: where the package's folders go in the machine's "Path"
// value (any value other than path_insert_before counts as after).
enum PathInsertMode : int32_t {
  path_insert_before = 0,
  path_insert_after = 1,
};

// page_type: the kind of each wizard page.
enum PageType : int32_t {
  page_welcome = 0,
  page_license = 1,
  page_web_link_text = 2,     // Connect to Web Page, text only
  page_setup_folder = 3,
  page_backup = 4,
  page_desktop_icon = 5,
  page_ready = 6,
  page_progress = 7,
  page_web_link_question = 8, // Connect to Web Page, Yes/No
  page_startup_notes = 9,     // Application Startup Instructions
  page_complete = 10,
  page_choose_setup = 12,
};

// close_running_program: what becomes of the product's program found
// running (every value above close_program_politely ends it at once).
enum CloseRunningProgram : int32_t {
  close_program_never = 0,
  close_program_politely = 1,  // close its windows first, then end it if needed
  close_program_by_force = 2,
};

// previous_install_cancel_condition: when the previous-installation phase
// stops setup (any other value never stops it).
enum PreviousInstallCancelCondition : int32_t {
  stop_when_not_found = 0,
  stop_when_found = 1,
  stop_when_program_running = 2,
  stop_when_program_not_running = 3,
};
