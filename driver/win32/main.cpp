// Entry point of the setup stub. The system starts the program here, not
// in the C runtime's start-up code: argument vectors, stdio, thread-local
// data, math-error hooks, static constructors and exit handlers are all
// things the stub does without, and every package would carry that code.
// So nothing in the stub may need a static constructor or destructor or
// thread-local data (the test stub.runtime_parts reads the link map for
// them).
#include <windows.h>

#include "base/path_text.h"
#include "base/win32/run_log.h"
#include "base/win32/run_requests.h"
#include "base/win32/system_library.h"
#include "driver/command_line.h"
#include "driver/win32/setup_run.h"

extern "C" void stub_start() {
  const char* command_line = command_arguments(GetCommandLineA());
  // Before anything can load a DLL: no DLL may come from the program's own
  // folder (often a downloads folder) or the current folder.
  harden_dll_search();

  // The switches stand before the continuation run's "-s ".
  CommandLine switches;
  read_command_line(command_line, &switches);
  const char* pending_path = switches.continuation;
  if (switches.log_given) open_run_log(switches.log_path, pending_path != nullptr);
  log_line("setup started: %s", command_line);
  if (pending_path == nullptr) {
    // /? or a wrong switch: the list of switches, and nothing else.
    if (switches.help || switches.wrong) ExitProcess(static_cast<UINT>(end_run(show_switch_list(switches))));
    take_run_requests(switches);
  }

  start_up();
  ExitProcess(static_cast<UINT>(end_run(pending_path != nullptr ? continuation_run(pending_path) : normal_run())));
}
