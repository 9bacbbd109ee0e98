/*
 * Finds a setting by name with a linear scan of the generated field table, puts field kinds into
 * words for listings, and bounds stored counts.
 */
#include "base/settings_record.h"

#include <cstring>

const SettingField* find_setting_field(const char* name) {
  if (name == nullptr) return nullptr;
  for (const SettingField& field : settings_fields)
    if (std::strcmp(field.name, name) == 0) return &field;
  return nullptr;
}

const char* setting_kind_name(SettingKind kind) {
  switch (kind) {
    case setting_int32: return "int32";
    case setting_uint32: return "uint32";
    case setting_flag: return "flag";
    case setting_short: return "short";
    case setting_text: return "text";
    case setting_array: return "array";
    case setting_logfont: return "logfont";
    case setting_reserved: return "reserved";
  }
  return "?";
}

int32_t clamp_count(int32_t count, int32_t capacity) {
  if (count < 0) return 0;
  // A capacity of 0 is a real limit: clamp_count(5, 0) gives 0, while clamp_count(5, -1) gives 5.
  if (capacity >= 0 && count > capacity) return capacity;
  return count;
}
