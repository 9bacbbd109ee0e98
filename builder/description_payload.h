// The payload and the extra resources of a package description. Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

void read_payload(Reader* r, const json& j, const std::string& path);
void read_resources(Reader* r, const json& j, const std::string& path);

}  // namespace description
