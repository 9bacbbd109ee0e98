// Per-user packages: a package that asks for no administrator rights
// (per_user_install) installs into the user's own folders and registers in
// HKEY_CURRENT_USER. What would need an administrator on the user's
// machine is refused at pack time, with the row's JSON path and what to use
// instead. Native code.
#pragma once

#include "builder/description_json.h"
#include "builder/package_model.h"

// The package installs for the current user only; the parts of the builder
// that choose a registry root or a folder for the package itself (an
// uninstall entry, say) read this.
bool is_per_user_package(const PackageModel& model);

namespace description {

// The checks of a per-user package over the whole description (nothing for
// a per-machine one).
void check_per_user(Reader* r, const json& j);

}  // namespace description
