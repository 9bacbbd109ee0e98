// Reading the values of a package description: each read names the JSON
// path of its value ("/lists/file_list/0/source"), and a bad value ends the
// reading with that path and the reason. Native code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder/package_model.h"
#include "builder/setting_names.h"

namespace description {

using json = nlohmann::ordered_json;

// Thrown inside the reader; read_package_description turns it into the
// error text.
struct Failure {
  std::string path;
  std::string reason;
};

[[noreturn]] void fail(const std::string& path, const std::string& reason);

// A structured file row and its source, checked against the payload once
// the whole description is read.
struct FileRowSource {
  std::string path;
  std::string source;
};

// What the parts of the description share while it is read.
struct Reader {
  std::string base;  // relative paths start here
  std::string encoding = "cp1252";
  PackageModel* model;
  std::set<std::string> explicit_settings;  // settings the description sets by name
  std::vector<FileRowSource> file_rows;     // the structured file rows
  std::vector<std::string> warnings;        // "path: reason" of what packs but may be a mistake
};

// A warning: the package is built, and the message tells the author.
void warn(Reader* r, const std::string& path, const std::string& reason);

std::string join(const std::string& path, const std::string& key);
std::string join(const std::string& path, size_t index);

const json& expect_object(const json& j, const std::string& path);
const json& expect_array(const json& j, const std::string& path);
void check_keys(const json& j, const std::string& path, std::initializer_list<const char*> allowed);
// true or false.
bool boolean_value(const json& j, const std::string& path);

// An 8-bit string from a JSON string. `nul_ok` lets raw blocks hold NULs.
std::string ansi(Reader* r, const json& j, const std::string& path, bool nul_ok = false);
// An integer (true and false count as 1 and 0, "0x..." strings as
// hexadecimal) within low..high.
int64_t integer(const json& j, const std::string& path, int64_t low, int64_t high);
int32_t int32_value(const json& j, const std::string& path);
// An int32, or one of the names of `names` (null: numbers only).
int32_t named_int32(const json& j, const std::string& path, const ValueNames* names);

// A path of the description, relative ones taken from the base folder.
std::filesystem::path description_path(const Reader* r, const std::string& path);
std::string file_bytes(Reader* r, const json& j, const std::string& path);
std::string hex_bytes(const json& j, const std::string& path);
// Bytes from {"file": p} | {"text": s} | {"hex": h} | {"strings": [...]}.
std::string byte_source(Reader* r, const json& j, const std::string& path);

// "line L, column C (byte B)" of a byte position, for syntax errors.
std::string position_text(const std::string& text, size_t byte);

}  // namespace description
