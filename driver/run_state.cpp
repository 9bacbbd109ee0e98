#include "driver/run_state.h"

#include "ui/message_layout.h"

HWND main_window = nullptr;
HFONT custom_font_handle = nullptr;
char* message_path = nullptr;
bool restart_now = false;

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

const SettingsRecord* loaded_settings = nullptr;
const StringTable* loaded_strings = nullptr;
