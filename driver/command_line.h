// The command line of the stub: "-s " followed by the path of a
// pending-operations file asks for the continuation run after a restart;
// anything else is a normal run. Portable: no Windows header.
#pragma once

// The text after the first "-s " of the command line (the pending-operations
// file's path, up to the end of the line), or null for a normal run. "-s"
// without a following blank is a normal run.
const char* continuation_path(const char* command_line);
