#include "cabinet/win32/payload_support.h"

#include "cabinet/payload_rules.h"
#include "driver/run_state.h"
#include "ui/message_format.h"
#include "ui/show_message.h"

namespace {

constexpr UINT sheet_is_dialog_message = WM_USER + 117;  // PSM_ISDIALOGMESSAGE

}  // namespace

void pump_window_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (sheet_window != nullptr &&
        SendMessageA(sheet_window, sheet_is_dialog_message, 0, reinterpret_cast<LPARAM>(&message)))
      continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

int file_exists(const char* path) {
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD attributes = GetFileAttributesA(path);
  SetErrorMode(old_mode);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int show_volume_prompt(char* path, int32_t number, HWND owner) {
  const char* own_text = message_table[payload_message_insert_volume].text;
  char text[message_number_capacity];
  format_with_number(text, sizeof(text), own_text != nullptr ? own_text : "", static_cast<uint32_t>(number));
  message_path = path;
  return show_message_with_text(payload_message_insert_volume, owner, text);
}
