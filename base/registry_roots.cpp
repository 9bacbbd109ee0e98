/*
 * Turns a root key's full name into its numeric code by scanning a small table without regard to
 * case; short forms such as HKLM are not in it and give 0.
 */
#include "base/registry_roots.h"

#include "base/text_case.h"

namespace {

struct RootKeyName {
  const char* name;
  uint32_t code;
};

const RootKeyName root_keys[] = {
    {"HKEY_CLASSES_ROOT", root_classes_root},     {"HKEY_LOCAL_MACHINE", root_local_machine},
    {"HKEY_CURRENT_USER", root_current_user},     {"HKEY_USERS", root_users},
    {"HKEY_CURRENT_CONFIG", root_current_config}, {"HKEY_DYN_DATA", root_dyn_data},
};

}  // namespace

uint32_t root_key_code_from_name(const char* name) {
  for (const RootKeyName& k : root_keys)
    if (same_text_ignoring_case(name, k.name)) return k.code;
  return 0;
}
