/*
 * Asks a folder for an item's parsing name and copies the answer out of whichever of three forms
 * the shell chose; a string the shell allocated goes back through its allocator.
 */
#include "base/win32/shell_names.h"

#include "base/path_text.h"

int parsing_name(IShellFolder* folder, LPCITEMIDLIST item, char* out) {
  STRRET name = {};
  if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name))) return 0;
  char text[path_capacity] = {};
  int found = 0;
  switch (name.uType) {
    case STRRET_WSTR:
      found = WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, text, sizeof text, nullptr, nullptr) > 0;
      // Only this form hands over a separate block; the offset form points into `item`, and cStr
      // lies inside `name`.
      free_shell_memory(name.pOleStr);
      break;
    case STRRET_OFFSET:
      lstrcpynA(text, reinterpret_cast<const char*>(item) + name.uOffset, sizeof text);
      found = 1;
      break;
    case STRRET_CSTR:
      lstrcpynA(text, name.cStr, sizeof text);
      found = 1;
      break;
  }
  if (found) lstrcpynA(out, text, path_capacity);
  return found;
}

void free_shell_memory(void* block) {
  IMalloc* allocator = nullptr;
  if (block == nullptr || FAILED(SHGetMalloc(&allocator))) return;
  allocator->Free(block);
  allocator->Release();
}
