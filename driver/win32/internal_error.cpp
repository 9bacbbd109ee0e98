#include <windows.h>

#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "driver/win32/setup_run.h"
#include "ui/message_format.h"

void show_early_internal_error(uint32_t number) {
  // The text is the program's own; only the number is put in.
  char text[message_number_capacity];
  format_with_number(text, sizeof text,
                     "Setup has internal error %u. Please contact your software provider for help.", number);
  if (quiet_run()) {
    log_line("internal error %u not shown (quiet)", number);
    return;
  }
  MessageBoxA(GetDesktopWindow(), text, "Error", MB_OK);
}
