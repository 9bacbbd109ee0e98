// Runs a program and prints its whole exit code, which Wine hands to Linux
// cut to its low 8 bits (1603 arrives as 67):
//   exit_code PROGRAM [ARGUMENTS...]
// Prints "exit_code=N" once the program has ended; its own exit code is 0,
// or 2 when the program cannot be started.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
  // The command line after this program's own name, as it stands.
  const char* line = GetCommandLineA();
  const bool quoted = *line == '"';
  for (++line; *line != '\0' && (quoted ? *line != '"' : *line != ' '); ++line) {
  }
  if (*line == '"') ++line;
  while (*line == ' ') ++line;
  char command[32768];
  lstrcpynA(command, line, sizeof command);
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
    std::printf("not started %lu\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit_code=%lu\n", code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
