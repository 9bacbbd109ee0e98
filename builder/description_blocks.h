// The data blocks of a package description: blocks given as bytes, and the
// ones the builder makes from structured parts (the icon from an .ico file,
// the uninstaller's program and settings block, the component blocks).
// Native code.
#pragma once

#include <string>

#include "builder/description_json.h"

namespace description {

// The "blocks" section: any block as bytes.
void read_blocks(Reader* r, const json& j, const std::string& path);
// "icon": {"file": "app.ico"}.
void read_icon(Reader* r, const json& j, const std::string& path);
void read_uninstaller(Reader* r, const json& j, const std::string& path);
// The settings block of an uninstaller that needs no paths resolved: layout
// 0, the 8-bit `text` (the product's name), the count 0.
std::string plain_uninstaller_settings_block(const std::string& text);
void read_components(Reader* r, const json& j, const std::string& path);

// The icon block from the first image of an .ico file.
std::string icon_block_from_ico(const std::string& ico, const std::string& path);

}  // namespace description
