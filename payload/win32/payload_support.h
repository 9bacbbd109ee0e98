// Small pieces the payload modules share: the file test and the volume
// prompt. (Between items they pump messages with base/win32/message_pump.h.)
#pragma once

#include <windows.h>

#include <cstdint>

// 1 when `path` names an existing file (not a folder).
int file_exists(const char* path);

// message_insert_volume with its text formatted with `number`, the path field showing
// `path` (a 260-character buffer that receives the field's text when the
// user edits it). Returns the answer.
int show_volume_prompt(char* path, int32_t number, HWND owner);
