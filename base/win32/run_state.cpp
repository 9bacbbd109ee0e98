#include "base/win32/run_state.h"

int32_t os_index = 0;
int is_admin = 0;
int is_wow64 = 0;
DiskFreeSpaceExFn disk_free_space_ex = nullptr;
uint32_t comctl_version = comctl_version_not_read;

HWND main_window = nullptr;
HWND sheet_window = nullptr;
HINSTANCE app_instance = nullptr;
HFONT custom_font_handle = nullptr;
HFONT bold_font = nullptr;

char exe_folder[path_capacity] = {};
char run_temp_folder[path_capacity] = {};
char working_folder[path_capacity] = {};
char install_folder[path_capacity] = {};
char previous_install_folder[path_capacity] = {};
char backup_folder_path[path_capacity] = {};
int backup_folder_is_64bit = 0;

SettingsRecord run_settings = {};
StringTable run_strings = {};
LoadedDataBlock data_blocks[data_block_count] = {};
LoadedDataBlock string_table_memory = {};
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
char* message_path = nullptr;

int cancel_requested = 0;
int install_entered = 0;
int32_t install_progress_count = 0;
int install_running = 0;
int fonts_added = 0;

char* pending_replacements = nullptr;
CollectedList com_server_list = {};
CollectedList service_list = {};
char* dotnet_list = nullptr;
CollectedList internet_shortcut_list = {};
int post_install_done = 0;

ChosenComponents chosen_components = {};
