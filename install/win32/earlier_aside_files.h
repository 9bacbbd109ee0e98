// What a run ended from outside left in `folder`: the files its list
// (base/aside_list.h) names as kept aside, and the new files' temporary
// copies. Used by the next run of the package (at the start of its install
// loop) and by the uninstaller (before it removes anything). Win32 side.
#pragma once

#include <cstddef>

// `folder`\~pdaside.lst into `path`; 0 when it does not fit.
int aside_list_path(const char* folder, char* path, size_t capacity);

// Each file the list in `folder` names is settled, in the file-system view
// it was kept in: put back where its destination is missing, else deleted;
// the new file's copy of the same name and the copies no line names go too.
// Then the list goes. Logged; nothing happens without a list.
void finish_earlier_aside_files(const char* folder);
