// The call log of the test programs: lines "name|text" appended to
// C:\pendrel-calls.log, one write per line, retried while another copy
// holds the file.
#pragma once

#include <windows.h>

inline void record_call(const char* name, const char* text) {
  char line[2048];
  lstrcpynA(line, name, 512);
  int length = lstrlenA(line);
  lstrcpynA(line + length, "|", 2);
  lstrcpynA(line + length + 1, text, static_cast<int>(sizeof line) - length - 4);
  lstrcatA(line, "\r\n");
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE file = CreateFileA("C:\\pendrel-calls.log", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
      CloseHandle(file);
      return;
    }
    Sleep(10);
  }
}
