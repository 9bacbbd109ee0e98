// The settings record of a package description: settings by name, the
// per-entry elements of array settings, and the counts the builder fills in
// when the description leaves them out. Native code.
#pragma once

#include <cstdint>
#include <string>

#include "builder/description_json.h"

namespace description {

// The field of a setting the builder itself fills.
const SettingField* field(const char* name);
void store_int32(PackageModel* m, const SettingField* f, uint32_t index, int32_t v);

// One setting of the "settings" section (or a part that stands for one).
void set_setting(Reader* r, const std::string& name, const json& j, const std::string& path);
void read_settings(Reader* r, const json& j, const std::string& path);

// A per-entry value (page or program) stored into element `index` of an
// array setting, unless the settings section set that array as a whole.
void set_element(Reader* r, const char* array, uint32_t index, const json& j, const std::string& path);

// Sets a count the description did not set by name.
void default_count(Reader* r, const char* setting, size_t count);

}  // namespace description
