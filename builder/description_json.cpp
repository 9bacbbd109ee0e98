/*
 * Converts single JSON values into checked C++ values for the section readers. The value readers
 * are handed the path of their value, built up with join, and a bad value leaves as an exception,
 * so callers use the results without testing them. Texts are converted to the Reader's encoding,
 * which therefore has to be set before the first text is read. byte_source combines the simpler
 * readers to accept bytes in four forms.
 */
#include "builder/description_json.h"

#include <fstream>
#include <iterator>

#include "builder/text_conversion.h"

namespace description {

// Code after a call relies on this not returning: integer, for one, would otherwise go on with v
// unset.
void fail(const std::string& path, const std::string& reason) { throw Failure{path, reason}; }

void warn(Reader* r, const std::string& path, const std::string& reason) { r->warnings.push_back(path + ": " + reason); }

std::string join(const std::string& path, const std::string& key) { return path + "/" + key; }
std::string join(const std::string& path, size_t index) { return path + "/" + std::to_string(index); }

const json& expect_object(const json& j, const std::string& path) {
  // The argument itself is returned, so a caller can check and bind in one line. The reference
  // lasts only as long as the JSON it came from.
  if (!j.is_object()) fail(path, "expected an object");
  return j;
}

const json& expect_array(const json& j, const std::string& path) {
  if (!j.is_array()) fail(path, "expected an array");
  return j;
}

void check_keys(const json& j, const std::string& path, std::initializer_list<const char*> allowed) {
  // An empty object passes: this refuses unknown keys only, and callers test for the keys they
  // require.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) fail(join(path, it.key()), "unknown key");
  }
}

bool boolean_value(const json& j, const std::string& path) {
  if (!j.is_boolean()) fail(path, "expected true or false");
  return j.get<bool>();
}

std::string ansi(Reader* r, const json& j, const std::string& path, bool nul_ok) {
  if (!j.is_string()) fail(path, "expected a string");
  std::string out, error;
  if (!utf8_to_ansi(j.get<std::string>(), r->encoding, &out, &error)) fail(path, error);
  if (!nul_ok && out.find('\0') != std::string::npos)
    fail(path, "contains a NUL character, which would end the string early");
  return out;
}

int64_t integer(const json& j, const std::string& path, int64_t low, int64_t high) {
  int64_t v;
  // Unsigned values above INT64_MAX are clamped before the cast: 18446744073709551615 becomes
  // 9223372036854775807 and not -1, so it cannot slip into a range that allows negatives.
  // Fractions such as 1.5 fail.
  if (j.is_boolean()) v = j.get<bool>() ? 1 : 0;
  else if (j.is_number_integer()) v = j.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), INT64_MAX)) : j.get<int64_t>();
  else if (j.is_string() && is_hex_number_text(j.get<std::string>())) {
    if (!parse_hex_number(j.get<std::string>(), &v)) fail(path, "bad hexadecimal number");
  } else fail(path, "expected an integer");
  // Both bounds are allowed values. Working in 64 bits lets callers ask for 0..0xFFFFFFFF as well
  // as for the int32 range.
  if (v < low || v > high)
    fail(path, "value " + std::to_string(v) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
  return v;
}

int32_t int32_value(const json& j, const std::string& path) {
  return static_cast<int32_t>(integer(j, path, INT32_MIN, INT32_MAX));
}

// "-12": a number written as a decimal text, as row fields often are.
bool is_decimal_text(const std::string& text) {
  // A lone "-" fails because no digit follows. At most ten digits pass, so std::stoll cannot
  // overflow in named_int32; "4294967295" passes here and is refused there by the 32-bit range.
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  return i < text.size() && text.size() - i <= 10 && text.find_first_not_of("0123456789", i) == std::string::npos;
}

int32_t named_int32(const json& j, const std::string& path, const ValueNames* names) {
  // Decimal text is tried before the names, so a name made of up to ten digits could not be
  // reached.
  if (j.is_string() && is_decimal_text(j.get<std::string>())) {
    const int64_t v = std::stoll(j.get<std::string>());
    if (v < INT32_MIN || v > INT32_MAX) fail(path, "value " + j.get<std::string>() + " does not fit 32 bits");
    return static_cast<int32_t>(v);
  }
  // Text in "0x" form skips the names and is read by int32_value at the end.
  if (names != nullptr && j.is_string() && !is_hex_number_text(j.get<std::string>())) {
    const std::string name = j.get<std::string>();
    for (int i = 0; i < names->count; ++i)
      if (name == names->values[i].name) return names->values[i].value;
    fail(path, "unknown name \"" + name + "\": expected a number or " + value_name_list(names));
  }
  if (names != nullptr && !j.is_number_integer() && !j.is_boolean() && !j.is_string())
    fail(path, "expected a number or " + value_name_list(names));
  // Other text gets this far only when names is null, since the block above either returns or
  // fails.
  if (j.is_string() && !is_hex_number_text(j.get<std::string>())) fail(path, "expected an integer");
  return int32_value(j, path);
}

std::filesystem::path description_path(const Reader* r, const std::string& path) {
  std::filesystem::path file = path;
  return file.is_relative() ? std::filesystem::path(r->base) / file : file;
}

std::string file_bytes(Reader* r, const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected a file path");
  std::filesystem::path file = description_path(r, j.get<std::string>());
  // Binary mode matters on Windows, where text mode would change line ends and stop at a 0x1A
  // byte.
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(path, "cannot read file " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex_bytes(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected hexadecimal bytes");
  std::string out, error;
  if (!parse_hex_bytes(j.get<std::string>(), &out, &error)) fail(path, error);
  return out;
}

std::string byte_source(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"file", "text", "hex", "strings"});
  // Unknown keys are already refused, so a size of one means exactly one of the four forms is
  // there, and strings is the only one left after the three tests below.
  if (j.size() != 1) fail(path, "give exactly one of file, text, hex, strings");
  if (j.contains("file")) return file_bytes(r, j["file"], join(path, "file"));
  if (j.contains("text")) return ansi(r, j["text"], join(path, "text"), true);
  if (j.contains("hex")) return hex_bytes(j["hex"], join(path, "hex"));
  std::string out;
  const json& strings = expect_array(j["strings"], join(path, "strings"));
  // ["ab", "c"] gives the five bytes "ab", NUL, "c", NUL, and an empty list gives no bytes. A NUL
  // inside a string is refused, as it would look like the end of that string.
  for (size_t i = 0; i < strings.size(); ++i) out += ansi(r, strings[i], join(join(path, "strings"), i)) + '\0';
  return out;
}

std::string position_text(const std::string& text, size_t byte) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " + std::to_string(byte) + ")";
}

}  // namespace description
