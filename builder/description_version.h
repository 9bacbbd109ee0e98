// The setup program's own version resource from the description: the
// product's name, version, company, copyright and file description, by
// default from the string table's product slots. Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

// "version_info" of the description `j` (the whole description: the
// defaults come from its "strings").
void read_version_info(Reader* r, const json& j);

}  // namespace description
