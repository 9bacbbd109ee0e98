// Test program that stands in for outside tools (regasm.exe, ngen.exe,
// installutil.exe, the cache helper, a COM server program): it appends one
// line "name|command line" to C:\pendrel-calls.log and ends with 0. Several
// copies may run at once, so each line is one appending write.
#include <windows.h>

#include "tests/hosts/call_log.h"

int main() {
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, sizeof module);
  const char* name = module;
  for (const char* at = module; *at != '\0'; ++at)
    if (*at == '\\') name = at + 1;
  record_call(name, GetCommandLineA());
  return 0;
}
