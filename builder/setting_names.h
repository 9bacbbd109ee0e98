// Names for the numbers of the settings and row fields that choose a
// behaviour ("replace_mode": "ask", a page's "type": "license", a
// shortcut's "show_command": "maximized"), and the one-line meaning of
// every setting for `pendrel-pack --fields`. Native code.
#pragma once

#include <cstdint>
#include <string>

struct NamedValue {
  const char* name;
  int32_t value;
};

struct ValueNames {
  const char* field;  // a setting, or a row field ("shortcut show_command")
  const NamedValue* values;
  int count;
};

// The names of `field`, or null when its values have none.
const ValueNames* value_names_of(const std::string& field);

// The name of `value` among `names`, or null.
const char* value_name(const ValueNames* names, int32_t value);

// "a, b or c": the names, for messages and listings.
std::string value_name_list(const ValueNames* names);

// What a setting does, in one line.
const char* setting_meaning(const char* setting);
