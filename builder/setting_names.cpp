/*
 * Translates between the numbers of settings or row fields and the words a description uses for
 * them, and supplies a line of help for a setting. The tables are constant: value_sets ties a
 * field name to its list of words, and meanings ties a setting name to its text. A caller first
 * gets a list from value_names_of, then hands it to value_name for one number or to
 * value_name_list for the full choice. Lookups go from top to bottom and return pointers into
 * these tables, which stay valid for the whole run and must not be freed.
 */
#include "builder/setting_names.h"

#include <cstring>
#include <iterator>

#include "actions/service_rows.h"
#include "base/setting_values.h"

namespace {

// The show commands of ShowWindow, as the programs, the finish program and
// the shortcuts take them.
const NamedValue show_commands[] = {
    {"hidden", 0},     {"normal", 1},    {"minimized", 2},           {"maximized", 3},
    {"no_activate", 4}, {"show", 5},     {"minimize", 6},            {"minimized_no_activate", 7},
    {"show_no_activate", 8}, {"restore", 9}, {"default", 10},
};

// Row order has no effect on a lookup, but value_name_list prints the words in this order, so a
// message ends with "complete or choose_setup". The numbers are quoted a second time in the
// page_type row of meanings; a new page type has to be added in both places.
const NamedValue page_types[] = {
    {"welcome", page_welcome},
    {"license", page_license},
    {"web_link_text", page_web_link_text},
    {"setup_folder", page_setup_folder},
    {"backup", page_backup},
    {"desktop_icon", page_desktop_icon},
    {"ready", page_ready},
    {"progress", page_progress},
    {"web_link_question", page_web_link_question},
    {"startup_notes", page_startup_notes},
    {"complete", page_complete},
    {"choose_setup", page_choose_setup},
};

// These words are what a description writes and a message shows, so renaming one breaks
// descriptions that use it. The replace_mode text also lets a negative number count as 0; that
// form has no word of its own here.
const NamedValue replace_modes[] = {
    {"overwrite", replace_overwrite},
    {"keep", replace_keep},
    {"keep_if_newer", replace_keep_if_newer},
    {"ask", replace_ask},
    {"ask_if_newer_or_read_only", replace_ask_if_newer_or_read_only},
};

// The two Wizard97 words differ in the headers: per the wizard_style text, one style hides them on
// the welcome, complete and choose pages. A word states what the package asks for, not what is
// shown in the end, since the driver may lower the style.
const NamedValue wizard_styles[] = {
    {"classic", wizard_classic},
    {"wizard97_plain_ends", wizard_97_plain_ends},
    {"wizard97", wizard_97},
    {"aero", wizard_aero},
};

// The payload_source text knows one more case, any other number, for files taken from the working
// folder as they are. That case has no word, so value_name answers null for it and the caller has
// to show the number itself.
const NamedValue payload_sources[] = {
    {"resources", payload_in_resources},
    {"cabinets", payload_in_cabinets},
    {"uncompressed", payload_uncompressed},
};

// With two rows, value_name_list takes the empty separator for the first and " or " for the
// second, which gives "before or after" without a comma.
const NamedValue path_insert_modes[] = {
    {"before", path_insert_before},
    {"after", path_insert_after},
};

// Where a background text line or the overlay picture goes in the window.
const NamedValue places[] = {
    {"top_left", 0},         {"top_right", 1},          {"bottom_left", 2},
    {"bottom_right", 3},     {"top_center", 4},         {"bottom_center", 5},
    {"top_left_margin", 6},  {"top_right_margin", 7},   {"bottom_left_margin", 8},
    {"bottom_right_margin", 9}, {"top_center_margin", 10}, {"bottom_center_margin", 11},
    {"center", 12},
};

// The background_mode text treats 2 and everything above it as hidden, yet only 2 has a word. A
// stored 3 therefore behaves as hidden while value_name returns null for it.
const NamedValue background_modes[] = {{"window", 0}, {"full_screen", 1}, {"hidden", 2}};
// By the background_fill text, a number other than 0, 1 and 2 draws no fill; 3 is the one chosen
// to write that case down as "none".
const NamedValue background_fills[] = {{"solid", 0}, {"gradient", 1}, {"picture", 2}, {"none", 3}};
// Shared by both overlay pictures. Only 1 selects GIF when the setting is read; a number such as 5
// counts as a bitmap although it has no word here.
const NamedValue overlay_kinds[] = {{"bitmap", 0}, {"gif", 1}};
// Only 1 is tested for by the setting's text; 0 stands for its "other" case, the image drawn at
// the right edge.
const NamedValue header_banner_modes[] = {{"right_edge", 0}, {"whole_header", 1}};
// The first two words depend on the result of the previous-installation search, the next two on
// whether the product's program is running. By the setting's text a number outside 0 to 3 never
// stops setup, and 4 is the one that carries the word "never". The choice counts only while
// previous_install_check is on.
const NamedValue cancel_conditions[] = {
    {"stop_if_none_found", 0}, {"stop_if_found", 1}, {"stop_if_running", 2}, {"stop_if_not_running", 3}, {"never", 4}};
// The force grows with the number: "close" first closes the program's windows and ends it by force
// only if needed, while "end" uses force at once. The setting's text reads any number but 0 and 1
// like "end".
const NamedValue close_modes[] = {{"leave", 0}, {"close", 1}, {"end", 2}};
// The program_install_condition text names 0 and 1 and gives every other number the meaning of
// "without_previous"; 2 is the form written for it.
const NamedValue install_conditions[] = {{"always", 0}, {"with_previous", 1}, {"without_previous", 2}};
// Named constants tie these words to the numbers the service rows use, so a renumbering there
// needs no edit here. The two service tables below hold plain numbers instead.
const NamedValue service_types[] = {
    {"own_process", service_field_own_process},
    {"share_process", service_field_share_process},
    {"kernel_driver", service_field_kernel_driver},
    {"file_system_driver", service_field_file_system_driver},
};
// The numbers equal the Windows start types, SERVICE_BOOT_START (0) to SERVICE_DISABLED (4), so
// they must not be renumbered. Windows accepts "boot" and "system" for drivers only, not for
// ordinary service processes.
const NamedValue start_types[] = {{"boot", 0}, {"system", 1}, {"automatic", 2}, {"demand", 3}, {"disabled", 4}};
// The same numbers as the Windows constants SERVICE_ERROR_IGNORE (0) to SERVICE_ERROR_CRITICAL
// (3); they have to stay in step with them.
const NamedValue error_controls[] = {{"ignore", 0}, {"normal", 1}, {"severe", 2}, {"critical", 3}};

// Takes the row count from the array, so a row added to a table is counted without another edit;
// path_insert_modes gives 2. `table` must be the array's own name: std::size does not compile for
// a pointer. The macro is undefined again right after its one use.
#define PENDREL_NAMES(field, table) {field, table, static_cast<int>(std::size(table))}
// A plain key is the name of a setting; a key with a space is a kind of row followed by its field,
// which keeps "shortcut show_command" apart from program_show_command. Fields with the same
// choices share one table: places and show_commands serve three fields each, overlay_kinds two.
// Keys have to be unique, because the search stops at the first match and a second row with the
// same key would never be reached.
const ValueNames value_sets[] = {
    PENDREL_NAMES("page_type", page_types),
    PENDREL_NAMES("replace_mode", replace_modes),
    PENDREL_NAMES("wizard_style", wizard_styles),
    PENDREL_NAMES("payload_source", payload_sources),
    PENDREL_NAMES("path_insert_mode", path_insert_modes),
    PENDREL_NAMES("background_text_1_place", places),
    PENDREL_NAMES("background_text_2_place", places),
    PENDREL_NAMES("overlay_place", places),
    PENDREL_NAMES("background_mode", background_modes),
    PENDREL_NAMES("background_fill", background_fills),
    PENDREL_NAMES("overlay_kind", overlay_kinds),
    PENDREL_NAMES("overlay_2_kind", overlay_kinds),
    PENDREL_NAMES("header_banner_mode", header_banner_modes),
    PENDREL_NAMES("previous_install_cancel_condition", cancel_conditions),
    PENDREL_NAMES("close_running_program", close_modes),
    PENDREL_NAMES("finish_program_show_command", show_commands),
    PENDREL_NAMES("program_show_command", show_commands),
    PENDREL_NAMES("program_install_condition", install_conditions),
    PENDREL_NAMES("shortcut show_command", show_commands),
    PENDREL_NAMES("service service_type", service_types),
    PENDREL_NAMES("service start_type", start_types),
    PENDREL_NAMES("service error_control", error_controls),
};
#undef PENDREL_NAMES

// One help row. Both members point to string literals, so the table needs no construction at start
// and its texts can be handed out as they are.
struct Meaning {
  const char* setting;
  const char* text;
};

// Keys are bare setting names. The plain keys of value_sets have a row here too, but the
// "shortcut" and "service" keys with a space have none, so setting_meaning returns an empty text
// for those. The numbers quoted in the texts are typed by hand: when a value in one of the tables
// above changes, its text has to be changed with it. "Per page" and "per program entry" mark
// settings that hold one value for each page or program.
const Meaning meanings[] = {
    {"background_image_size", "size in bytes of background picture 1 (a bitmap file image; used on palette displays and when picture 2 is absent) at the start of the background_image_block"},
    {"background_image_2_size", "size of background picture 2 (non-palette displays), which follows picture 1; 0 = absent"},
    {"overlay_image_size", "size of overlay picture 1, which follows the background pictures; 0 = no overlay picture at all"},
    {"overlay_image_2_size", "size of overlay picture 2 (non-palette displays), which follows overlay picture 1; 0 = absent"},
    {"background_text_1", "first text line drawn on the BackgroundWindow; empty = none"},
    {"background_text_2", "second text line; empty = none"},
    {"background_font_1", "font of the first line as text: height, width, weight, italic, underline, strike-out, charset, pitch-and-family, face name"},
    {"background_font_2", "font of the second line, same form"},
    {"background_text_1_place", "placement code 0–12 of the first line; other values = not drawn"},
    {"background_text_2_place", "placement code of the second line"},
    {"background_text_1_shadow", "draw the first line with a one-pixel shadow in background_shadow_color"},
    {"background_text_2_shadow", "same for the second line"},
    {"background_fill", "0 = solid colour; 1 = built-in blue gradient; 2 = the package's background picture; other values = no fill"},
    {"background_stretch", "on = the background picture is stretched over the window; off = repeated side by side"},
    {"overlay_place", "placement code 0–12 of the overlay picture (same codes as the text lines); other values = top left"},
    {"background_color_index", "system colour index of the background window class brush; the solid fill of background_fill 0 reads the same value as an RGB colour 0x00BBGGRR"},
    {"background_text_color", "RGB colour of both background text lines"},
    {"background_shadow_color", "RGB colour of the text shadows"},
    {"background_mode", "0 = visible, maximised, titled background window; 1 = visible caption-less full-screen popup; 2 or more = hidden owner window only"},
    {"background_title", "title of the background window when background_mode is 0"},
    {"page_type", "per wizard page: 0 Welcome, 1 License Agreement, 2 Connect to Web Page (text only), 3 Choose Setup Folder, 4 Backup Replaced Files, 5 Desktop Icon, 6 Ready to Install, 7 Setup Progress, 8 Connect to Web Page (Yes/No), 9 Application Startup Instructions, 10 Setup Complete, 12 Choose Setup"},
    {"page_text_generated", "per page: on = the body text is generated from a template resource; off = it is the next document of the page_document_block"},
    {"page_text_is_rtf", "per page: on = the body text is rich text; off = plain text"},
    {"page_text_white", "per page: off = the text box is painted in the button-face colour (not in the Aero style); on = it keeps its window background"},
    {"run_finish_program", "the finish step starts the finish program (finish_program_command, ); the Setup Complete page shows its launch check box, and unticked there it is not started; cleared by the driver before the finish step of an install without wizard"},
    {"finish_program_caption", "caption of the Setup Complete page's check box; empty = the template's caption"},
    {"finish_program_show_command", "show command (SW_ value) of the finish program; only the low 16 bits are read"},
    {"destination_folder", "install folder, may start with a FolderToken; the continuation data stores the resolved folder here"},
    {"user_destination_folder", "install folder used instead when the user is not an administrator and this is not empty"},
    {"replace_mode", "what to do with an existing destination file: 0 overwrite, 1 keep, 2 keep if newer, 3 ask each time, 4 ask when newer or read-only; negative = 0"},
    {"overwrite_read_only", "off = an existing read-only file is kept silently; on = it is handled by replace_mode"},
    {"backup_replaced_files", "copy replaced files into the backup folder; the Backup page may switch it off"},
    {"backup_folder", "backup folder, may start with a token; the continuation data stores the resolved folder here"},
    {"group_shortcut_count", "number of shortcut rows of the program group"},
    {"desktop_shortcut_count", "desktop shortcut rows; the Desktop Icon page may set it to 0"},
    {"sendto_shortcut_count", "SendTo shortcut rows"},
    {"start_menu_shortcut_count", "Start-menu shortcut rows"},
    {"startup_shortcut_count", "Startup shortcut rows"},
    {"quick_launch_shortcut_count", "Quick Launch shortcut rows"},
    {"programs_shortcut_count", "Programs-menu shortcut rows without a group"},
    {"taskbar_pin_count", "taskbar pin rows (Windows 7 or later)"},
    {"start_menu_pin_count", "Start-menu pin rows (Windows 7 or later)"},
    {"start_pin_count", "Start pin rows (Windows 8 or later)"},
    {"create_uninstaller", "write the uninstaller program and its data file"},
    {"reserved_2296", "reserved: never read; zero"},
    {"uninstaller_path", "path of the uninstaller program, may start with a token"},
    {"reserved_2816", "reserved: never read; zero"},
    {"cabinet_count", "number of payload cabinet names"},
    {"delete_payload_after_use", "delete payload cabinets / copied files after use"},
    {"payload_source", "0 embedded cabinet resources, 1 cabinet files beside the executable or on removable volumes, 3 uncompressed files; other values = files taken from the working folder as they are"},
    {"has_page_picture", "the page_document_block holds the page picture after the documents"},
    {"has_header_image", "the page_document_block ends with the header image"},
    {"show_sheet_brand", "the sheet draws a branding text on its bottom bar"},
    {"volume_count", "number of removable volumes of an uncompressed payload; 0 = files beside the executable"},
    {"finish_program_checked", "initial state of the Setup Complete page's check box"},
    {"component_menu_mode", "the package installs nothing itself; its pages offer component programs"},
    {"show_drive_space_list", "the Choose Setup Folder page shows the drive list with free space"},
    {"choose_drive_only", "the folder is picked from a list of drive roots"},
    {"drive_kinds", "which drives the drive lists offer"},
    {"drive_subfolder", "folder appended to each drive root in that list"},
    {"use_custom_font", "create custom_font at start for the wizard, the dialogs and the background window"},
    {"custom_font", "font description in the Windows LOGFONTA layout: height, width, escapement, orientation, weight (int32 each), italic, underline, strike-out, charset, output precision, clip precision, quality, pitch-and-family (1 byte each), face name (32 bytes)"},
    {"program_use_batch", "per program entry: run a waited-for program through a temporary batch file"},
    {"program_show_command", "per program entry: show command; only the low 16 bits are read"},
    {"program_wait", "per program entry: wait until the program has ended"},
    {"overlay_kind", "1 = overlay picture 1 is a GIF image; other = a bitmap file image"},
    {"overlay_2_kind", "the same for overlay picture 2"},
    {"shortcuts_for_all_users", "shortcuts go to the all-users folders on Windows 2000 or later"},
    {"wizard_style", "0 classic wizard, 1 Wizard97 with hidden headers on the welcome, complete and choose pages, 2 Wizard97, 3 Aero wizard; the driver may lower it"},
    {"finish_document", "document or web address opened at the finish step"},
    {"web_page_default_yes", "initial choice of the Connect to Web Page (Yes/No) page"},
    {"desktop_icon_default_yes", "initial choice of the Desktop Icon page"},
    {"backup_default_yes", "initial choice of the Backup Replaced Files page"},
    {"open_finish_document", "open finish_document at the finish step; set by the web-page page"},
    {"header_banner_mode", "1 = the header image covers the whole Wizard97 header; other = drawn at its right edge"},
    {"use_previous_folder", "a previous installation's folder becomes the install folder; \"<PreviousFolder>\" prefers it"},
    {"ini_file_path", "INI file that receives the INI entries, may start with a token; empty = no INI step"},
    {"offer_restart", "ask about a restart at the end even when none is required; the wizard clears it when the user declines"},
    {"previous_install_check", "apply previous_install_cancel_condition after the previous-installation search"},
    {"previous_install_cancel_condition", "0 stop when no previous installation was found, 1 stop when one was found, 2 stop when the product's program runs, 3 stop when it does not run; other = never"},
    {"use_extract_folder", "use extract_folder as the working folder"},
    {"extract_folder", "working folder: \"<Exe>\" alone or with a subpath, or a plain path"},
    {"reserved_5484", "reserved: never read; zero"},
    {"register_fonts", "register installed fonts with the system font table"},
    {"path_insert_mode", "how new search-path entries join the existing Path"},
    {"silent_install", "no questions while installing; decisions are taken without asking"},
    {"place_windows_bottom_right", "dialogs and the sheet are placed at the bottom-right corner instead of the centre"},
    {"program_install_condition", "per program entry: 0 always, 1 only with a previous installation, other = only without one"},
    {"program_os_condition", "per program entry: Windows-version condition by os_index"},
    {"program_before_install", "per program entry: run before installation instead of at the finish step"},
    {"program_embedded", "per program entry: the program and/or its document are carried as resources"},
    {"program_count", "number of program entries (at most 100)"},
    {"per_user_install", "a per-user package: asks for no administrator rights, installs into the user's own folders by default and registers in HKEY_CURRENT_USER"},
    {"wizard_in_taskbar", "the wizard sheet gets its own taskbar button and can be minimised"},
    {"close_running_program", "0 = leave a running product program alone; 1 = close its windows, then end it by force if needed; other = end it by force at once"},
    {"stop_if_not_closed", "stop setup when the running program could not be ended"},
    {"keep_files_on_cancel", "a cancelled or failed install keeps what it did so far instead of undoing it (the old behaviour); 0 = undo"},
    {"reserved_7288", "reserved: never read; zero"},
    {"programs_before_finish_program", "at the finish step the program entries run before the finish program"},
    {"page_count", "number of wizard pages, 0–20; 0 = install without wizard"},
    {"page_no_back", "per page: the page shows no Back button"},
    {"show_install_all", "the Choose Setup page shows its \"install all\" check box"},
    {"install_all_caption", "caption of that check box"},
    {"install_all_checked", "its initial state"},
    {"component_count", "number of selectable components; 0 or −1 = none"},
    {"ini_merge_mode", "off = INI entries through the profile-string calls; on = the INI file is rewritten line by line"},
    {"is_64bit_package", "the package needs 64-bit Windows; 64-bit registry view and 64-bit folders where a row asks for them"},
    {"wizard_caption", "window title of the Aero-style wizard"},
    {"reserved_7924", "reserved: never read; zero"},
};

}  // namespace

// The match is exact, with case and the space of a row field included: "service start_type" is
// found, "start_type" alone is not.
const ValueNames* value_names_of(const std::string& field) {
  // The loop variable has to be a reference. Its address is returned, and the address of a copy
  // would be dangling as soon as the function ends.
  for (const ValueNames& v : value_sets)
    if (field == v.field) return &v;
  // A normal answer, not an error: a setting such as page_count takes a plain number. The null may
  // be passed straight on to value_name.
  return nullptr;
}

// For the background_fill list and 2 the loop passes "solid" and "gradient" and returns "picture".
// The result belongs to the table. If two rows had the same value, the first would win.
const char* value_name(const ValueNames* names, int32_t value) {
  // The null test stands before the count in the condition, so it is made before `names` is first
  // used; a null list ends the loop at once and falls through to the null result.
  for (int i = 0; names != nullptr && i < names->count; ++i)
    if (names->values[i].value == value) return names->values[i].name;
  // Null covers both a field without names and a number without a word, such as place 13. A caller
  // that prints the result has to check for it and fall back to the number.
  return nullptr;
}

// Unlike value_name this needs a list: `names` must not be null, so the result of value_names_of
// has to be checked first.
std::string value_name_list(const ValueNames* names) {
  // Stays empty when the list has no rows.
  std::string out;
  // The separator is chosen before each word: none before the first, " or " before the last, a
  // comma otherwise. Testing for the first row comes first, so a list of one word gets no " or ".
  // The three background modes give "window, full_screen or hidden".
  for (int i = 0; i < names->count; ++i)
    out += std::string(i == 0 ? "" : i + 1 == names->count ? " or " : ", ") + names->values[i].name;
  return out;
}

// `setting` must point to a text ended by NUL, since it goes straight to strcmp.
const char* setting_meaning(const char* setting) {
  // Both sides are plain character pointers, so strcmp is needed; == would compare addresses
  // instead of letters.
  for (const Meaning& m : meanings)
    if (std::strcmp(m.setting, setting) == 0) return m.text;
  // An unknown name gives an empty text, not null as the two lookups above do, so the result can
  // be printed or appended without a check.
  return "";
}
