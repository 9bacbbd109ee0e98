// The list of files a run keeps aside ("~pdaside.lst" in the install
// folder): written line by line before each file moves, deleted when the
// run ends; a run ended from outside leaves it to the next run of the
// package or to the uninstaller. One line a file: the file-system view
// ('1' when redirection was off under WOW64, else '0'), the destination
// and the kept-aside path, separated by tabs, ended by CRLF. Portable.
#pragma once

#include "base/byte_buffer.h"

inline constexpr const char aside_list_name[] = "~pdaside.lst";

struct AsideLine {
  int view64;
  const char* destination;
  const char* aside;
};

// The line of `line` appended to `out`. 0 when the buffer could not grow.
int append_aside_line(ByteBuffer* out, const AsideLine& line);

// One line (without its CRLF) taken apart in place: the tabs become NULs.
// 1 only for a line this program writes: a full destination, and an aside
// path in the same folder named "~pk", one to four hex digits, ".tmp". A
// line without the view (two fields) is one of the 32-bit view.
int parse_aside_line(char* line, AsideLine* out);
