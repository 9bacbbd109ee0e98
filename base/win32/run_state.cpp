#include "base/win32/run_state.h"


int32_t os_index = 0;
int is_admin = 0;
int is_wow64 = 0;
DiskFreeSpaceExFn disk_free_space_ex = nullptr;
uint32_t comctl_version = comctl_version_not_read;
int dll_search_hardening = 0;
void* saved_redirection = nullptr;

HWND main_window = nullptr;
HWND sheet_window = nullptr;

char exe_folder[path_capacity] = {};
char run_temp_folder[path_capacity] = {};
char working_folder[path_capacity] = {};
char install_folder[path_capacity] = {};
char previous_install_folder[path_capacity] = {};
char picked_folder[path_capacity] = {};
HANDLE search_done_event = nullptr;
int previous_install_found = 0;
int previous_install_processed = 0;
FileSearchParameters file_search = {};
char registry_string[500] = {};
DWORD program_running = 0;
WindowList program_windows = {};
HMODULE process_status_library = nullptr;
char backup_folder_path[path_capacity] = {};
int backup_folder_is_64bit = 0;
SettingsRecord run_settings = {};
StringTable run_strings = {};

HINSTANCE app_instance = nullptr;
HICON app_icon = nullptr;
HMODULE rich_edit_library = nullptr;

LoadedDataBlock data_blocks[data_block_count] = {};
LoadedDataBlock string_table_memory = {};

int install_entered = 0;
uint32_t internal_error_shown = 0;
int cancel_requested = 0;
uint32_t last_pump_tick = 0;

HWND progress_bar = nullptr;
HWND status_line = nullptr;
int32_t install_progress_count = 0;
int install_running = 0;
char saved_next_caption[100];
char saved_cancel_caption[100];
int wizard_first_activation = 1;
int wizard_layout_done = 0;
int wizard_progress_started = 0;
int wizard_setup_failed = 0;
SheetFunctions sheet_functions = {};
int fonts_added = 0;

char* pending_replacements = nullptr;
int backup_folder_made = 0;
VersionFunctions version_functions = {};
UniversalNameFunction universal_name_function = {};
CollectedList com_server_list = {};
CollectedList service_list = {};
char* dotnet_list = nullptr;
CollectedList internet_shortcut_list = {};

int post_install_done = 0;

HFONT custom_font_handle = nullptr;
int32_t display_dpi = 0;
HFONT bold_font = nullptr;
PageTextBuffer page_texts[page_capacity] = {};
char* page_text_buffers[page_capacity] = {};
const uint8_t* page_picture = nullptr;
uint32_t page_picture_length = 0;
const uint8_t* header_image = nullptr;
uint32_t header_image_length = 0;
RECT wizard_page_area = {};
RECT wizard_headerless_area = {};
SIZE aero_page_font_cell = {};
SIZE aero_custom_font_cell = {};
char* message_path = nullptr;
char shown_path[path_capacity] = {};
char volume_root[path_capacity] = {};
char folder_token_buffer[path_capacity] = {};

// Listed one by one so that the table is constant-initialised (no start-up
// code runs before the driver can use it).
MessageEntry message_table[message_count] = {
    message_layout[0],  message_layout[1],  message_layout[2],  message_layout[3],
    message_layout[4],  message_layout[5],  message_layout[6],  message_layout[7],
    message_layout[8],  message_layout[9],  message_layout[10], message_layout[11],
    message_layout[12], message_layout[13], message_layout[14], message_layout[15],
    message_layout[16], message_layout[17], message_layout[18], message_layout[19],
    message_layout[20], message_layout[21],
};
static_assert(message_count == 22, "list every entry above");

ComponentRecord* chosen_components = nullptr;
int32_t chosen_component_count = 0;
ImageDecoderState image_state = {nullptr, 0, -1, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, 0, nullptr, 0,
                                 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0};
