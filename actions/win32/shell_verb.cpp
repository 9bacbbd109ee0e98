// Pinning through the shell's own verbs: the verb of a file is looked up by
// its display name, which the system keeps as a SHELL32 string.
#include <windows.h>
#include <oleauto.h>
#include <shldisp.h>

#include "actions/win32/shell_dispatch.h"
#include "actions/win32/shortcuts.h"
#include "base/win32/path_helpers.h"
#include "base/path_text.h"

namespace {

// Counted in wide characters with the NUL. A longer folder or file name fails the conversion, and
// the verb is then not tried.
constexpr int wide_capacity = 500;

// Walks the verbs of the item and does the one named `name`. 1 when DoIt
// succeeded.
int do_named_verb(FolderItem* item, const WCHAR* name) {
  FolderItemVerbs* verbs = nullptr;
  if (FAILED(item->Verbs(&verbs)) || verbs == nullptr) return 0;
  long count = 0;
  // A failed count is treated as an empty list, so the collection is still released below.
  if (FAILED(verbs->get_Count(&count))) count = 0;
  int result = 0;
  for (long index = 0; index < count; ++index) {
    VARIANT which;
    VariantInit(&which);
    // The collection takes its index as a VARIANT holding a 32-bit integer, counted from 0.
    which.vt = VT_I4;
    which.lVal = index;
    FolderItemVerb* verb = nullptr;
    if (FAILED(verbs->Item(which, &verb)) || verb == nullptr) continue;
    BSTR verb_name = nullptr;
    int matched = 0;
    if (SUCCEEDED(verb->get_Name(&verb_name)) && verb_name != nullptr) {
      // The whole display name has to match, case included. The name belongs to the caller and is
      // freed at once; only the match is kept.
      matched = lstrcmpW(verb_name, name) == 0;
      SysFreeString(verb_name);
    }
    if (matched) result = SUCCEEDED(verb->DoIt());
    verb->Release();
    // Stops at the first match, whether or not DoIt succeeded, and after the verb has been
    // released.
    if (matched) break;
  }
  verbs->Release();
  return result;
}

// NameSpace(folder) → ParseName(file) → the named verb.
int do_verb_in_folder(const WCHAR* folder, const WCHAR* file, const WCHAR* name) {
  IShellDispatch* shell = nullptr;
  if (FAILED(CoCreateInstance(clsid_shell, nullptr, CLSCTX_INPROC_SERVER, iid_shell_dispatch,
                              reinterpret_cast<void**>(&shell))) ||
      shell == nullptr)
    return 0;
  int result = 0;
  VARIANT where;
  VariantInit(&where);
  where.vt = VT_BSTR;
  where.bstrVal = SysAllocString(folder);
  Folder* folder_object = nullptr;
  // NameSpace takes the folder as a VARIANT, so the path travels as a BSTR inside it. Each step
  // runs only if the one before gave an object, and each object is released in the block that
  // obtained it.
  if (where.bstrVal != nullptr && SUCCEEDED(shell->NameSpace(where, &folder_object)) && folder_object != nullptr) {
    BSTR file_name = SysAllocString(file);
    FolderItem* item = nullptr;
    if (file_name != nullptr && SUCCEEDED(folder_object->ParseName(file_name, &item)) && item != nullptr) {
      result = do_named_verb(item, name);
      item->Release();
    }
    // SysFreeString accepts null, so a failed allocation needs no case of its own.
    SysFreeString(file_name);
    folder_object->Release();
  }
  // Also frees the folder's BSTR, which the VARIANT owns.
  VariantClear(&where);
  shell->Release();
  return result;
}

}  // namespace

// Splits the path, because the shell finds the file through its folder. The result is 1 only when
// the verb was found and its DoIt succeeded; any earlier failure gives 0.
int invoke_shell_verb(const char* path, uint32_t verb_string) {
  char folder[path_capacity];
  char file[path_capacity];
  split_path(folder, sizeof folder, file, sizeof file, path);
  WCHAR wide_folder[wide_capacity];
  WCHAR wide_file[wide_capacity];
  if (MultiByteToWideChar(CP_ACP, 0, folder, -1, wide_folder, wide_capacity) == 0 ||
      MultiByteToWideChar(CP_ACP, 0, file, -1, wide_file, wide_capacity) == 0)
    return 0;

  HRESULT com = CoInitialize(nullptr);
  HMODULE shell32 = LoadLibraryA("SHELL32.DLL");
  int result = 0;
  if (shell32 != nullptr) {
    char name[path_capacity] = {};
    WCHAR wide_name[path_capacity];
    // The name is loaded from the system's own SHELL32, so it is in the language in which the
    // shell shows its verbs. It is copied into a local buffer and does not depend on the library
    // handle.
    if (LoadStringA(shell32, verb_string, name, sizeof name) > 0 && name[0] != '\0' &&
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide_name, path_capacity) > 0)
      result = do_verb_in_folder(wide_folder, wide_file, wide_name);
    FreeLibrary(shell32);
  }
  // Balances CoInitialize only if it succeeded. By now do_verb_in_folder has released its shell
  // objects, which must happen before COM is closed.
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
