/*
 * Probes for files and prompts for volumes; a Cancel at the prompt is recorded in
 * cancel_requested.
 */
#include "payload/win32/payload_support.h"

#include "payload/payload_rules.h"
#include "base/win32/run_state.h"
#include "ui/message_format.h"
#include "ui/win32/show_message.h"

int file_exists(const char* path) {
  // Keeps the system's own error box away when a drive is empty.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD attributes = GetFileAttributesA(path);
  SetErrorMode(old_mode);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int show_volume_prompt(char* path, int32_t number, HWND owner) {
  const char* own_text = message_table[message_insert_volume].text;
  char text[message_number_capacity];
  format_with_number(text, sizeof(text), own_text != nullptr ? own_text : "", static_cast<uint32_t>(number));
  // Not reset here, so the caller must clear it before path's buffer goes.
  message_path = path;
  const int answer = show_message_with_text(message_insert_volume, owner, text);
  if (answer == answer_cancel) cancel_requested = 1;
  return answer;
}
