/*
 * Looks up three image list functions by name in the common controls module and reports success
 * only if all are there, so callers need one test.
 */
#include "ui/win32/image_list_functions.h"

#include "base/win32/system_library.h"

int image_list_functions(ImageListFunctions* out) {
  HMODULE comctl = load_common_controls();
  out->create = module_function<decltype(out->create)>(comctl, "ImageList_Create");
  out->replace_icon = module_function<decltype(out->replace_icon)>(comctl, "ImageList_ReplaceIcon");
  out->destroy = module_function<decltype(out->destroy)>(comctl, "ImageList_Destroy");
  return out->create != nullptr && out->replace_icon != nullptr && out->destroy != nullptr;
}
