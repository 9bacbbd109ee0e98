/*
 * Answers whether a path names a file, and asks the user for a numbered volume through the message
 * table.
 */
#include "cabinet/win32/payload_support.h"

#include "cabinet/payload_rules.h"
#include "driver/run_state.h"
#include "ui/message_format.h"
#include "ui/show_message.h"

int file_exists(const char* path) {
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  const DWORD attributes = GetFileAttributesA(path);
  SetErrorMode(old_mode);
  // A folder of that name counts as absent.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int show_volume_prompt(char* path, int32_t number, HWND owner) {
  // A table entry without text gives an empty message instead of a null format.
  const char* own_text = message_table[payload_message_insert_volume].text;
  char text[message_number_capacity];
  format_with_number(text, sizeof(text), own_text != nullptr ? own_text : "", static_cast<uint32_t>(number));
  message_path = path;
  return show_message_with_text(payload_message_insert_volume, owner, text);
}
