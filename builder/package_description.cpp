#include "builder/package_description.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "builder/cabinet_files.h"

namespace {

using json = nlohmann::ordered_json;

// Thrown inside the reader; turned into the error text at the top.
struct Failure {
  std::string path;
  std::string reason;
};

[[noreturn]] void fail(const std::string& path, const std::string& reason) { throw Failure{path, reason}; }

struct Reader {
  std::string base;
  std::string encoding = "cp1252";
  PackageModel* model;
  std::set<std::string> explicit_settings;  // settings the description sets by name
};

std::string join(const std::string& path, const std::string& key) { return path + "/" + key; }
std::string join(const std::string& path, size_t index) { return path + "/" + std::to_string(index); }

const json& expect_object(const json& j, const std::string& path) {
  if (!j.is_object()) fail(path, "expected an object");
  return j;
}

const json& expect_array(const json& j, const std::string& path) {
  if (!j.is_array()) fail(path, "expected an array");
  return j;
}

void check_keys(const json& j, const std::string& path, std::initializer_list<const char*> allowed) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) fail(join(path, it.key()), "unknown key");
  }
}

// An 8-bit string from a JSON string. `nul_ok` lets raw blocks hold NULs.
std::string ansi(Reader* r, const json& j, const std::string& path, bool nul_ok = false) {
  if (!j.is_string()) fail(path, "expected a string");
  std::string out, error;
  if (!utf8_to_ansi(j.get<std::string>(), r->encoding, &out, &error)) fail(path, error);
  if (!nul_ok && out.find('\0') != std::string::npos)
    fail(path, "contains a NUL character, which would end the string early");
  return out;
}

int64_t integer(const json& j, const std::string& path, int64_t low, int64_t high) {
  int64_t v;
  if (j.is_boolean()) v = j.get<bool>() ? 1 : 0;
  else if (j.is_number_integer()) v = j.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(j.get<uint64_t>(), INT64_MAX)) : j.get<int64_t>();
  else if (j.is_string() && j.get<std::string>().rfind("0x", 0) == 0 && j.get<std::string>().size() > 2 &&
           j.get<std::string>().size() <= 10) {
    const std::string s = j.get<std::string>();
    size_t used = 0;
    v = static_cast<int64_t>(std::stoull(s.substr(2), &used, 16));
    if (used != s.size() - 2) fail(path, "bad hexadecimal number");
  } else fail(path, "expected an integer");
  if (v < low || v > high)
    fail(path, "value " + std::to_string(v) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
  return v;
}

int32_t int32_value(const json& j, const std::string& path) {
  return static_cast<int32_t>(integer(j, path, INT32_MIN, INT32_MAX));
}

std::string file_bytes(Reader* r, const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected a file path");
  std::filesystem::path file = j.get<std::string>();
  if (file.is_relative()) file = std::filesystem::path(r->base) / file;
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(path, "cannot read file " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hex_bytes(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected hexadecimal bytes");
  std::string out;
  const std::string s = j.get<std::string>();
  int digits = 0, value = 0;
  for (char c : s) {
    if (c == ' ') continue;
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) fail(path, std::string("not a hexadecimal digit: '") + c + "'");
    value = value * 16 + d;
    if (++digits == 2) out.push_back(static_cast<char>(value)), digits = 0, value = 0;
  }
  if (digits) fail(path, "odd number of hexadecimal digits");
  return out;
}

// Bytes from {"file": p} | {"text": s} | {"hex": h} | {"strings": [...]}.
std::string byte_source(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"file", "text", "hex", "strings"});
  if (j.size() != 1) fail(path, "give exactly one of file, text, hex, strings");
  if (j.contains("file")) return file_bytes(r, j["file"], join(path, "file"));
  if (j.contains("text")) return ansi(r, j["text"], join(path, "text"), true);
  if (j.contains("hex")) return hex_bytes(j["hex"], join(path, "hex"));
  std::string out;
  const json& strings = expect_array(j["strings"], join(path, "strings"));
  for (size_t i = 0; i < strings.size(); ++i) out += ansi(r, strings[i], join(join(path, "strings"), i)) + '\0';
  return out;
}

uint8_t* field_bytes(PackageModel* m, const SettingField* f) {
  return reinterpret_cast<uint8_t*>(&m->settings) + f->offset;
}

void store_int32(PackageModel* m, const SettingField* f, uint32_t index, int32_t v) {
  std::memcpy(field_bytes(m, f) + 4 * index, &v, 4);
}

const SettingField* field(const char* name) {
  const SettingField* f = find_setting_field(name);
  if (f == nullptr) fail("", std::string("internal: no setting ") + name);
  return f;
}

void set_text(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  std::string text = ansi(r, j, path);
  if (text.size() >= f->size)
    fail(path, "text of " + std::to_string(text.size()) + " bytes does not fit char[" + std::to_string(f->size) +
                   "] (at most " + std::to_string(f->size - 1) + ")");
  std::memset(field_bytes(r->model, f), 0, f->size);
  std::memcpy(field_bytes(r->model, f), text.data(), text.size());
}

void set_logfont(Reader* r, const SettingField* f, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"height", "width", "escapement", "orientation", "weight", "italic", "underline", "strike_out",
                       "charset", "out_precision", "clip_precision", "quality", "pitch_and_family", "face_name"});
  LogFontA font{};
  auto i32 = [&](const char* key, int32_t* out) { if (j.contains(key)) *out = int32_value(j[key], join(path, key)); };
  auto u8 = [&](const char* key, uint8_t* out) { if (j.contains(key)) *out = static_cast<uint8_t>(integer(j[key], join(path, key), 0, 255)); };
  i32("height", &font.height);
  i32("width", &font.width);
  i32("escapement", &font.escapement);
  i32("orientation", &font.orientation);
  i32("weight", &font.weight);
  u8("italic", &font.italic);
  u8("underline", &font.underline);
  u8("strike_out", &font.strike_out);
  u8("charset", &font.charset);
  u8("out_precision", &font.out_precision);
  u8("clip_precision", &font.clip_precision);
  u8("quality", &font.quality);
  u8("pitch_and_family", &font.pitch_and_family);
  if (j.contains("face_name")) {
    std::string face = ansi(r, j["face_name"], join(path, "face_name"));
    if (face.size() >= sizeof(font.face_name)) fail(join(path, "face_name"), "face name longer than 31 bytes");
    std::memcpy(font.face_name, face.data(), face.size());
  }
  std::memcpy(field_bytes(r->model, f), &font, sizeof(font));
}

void set_setting(Reader* r, const std::string& name, const json& j, const std::string& path) {
  const SettingField* f = find_setting_field(name.c_str());
  if (f == nullptr) fail(path, "unknown setting (pendrel-pack --fields lists them)");
  switch (f->kind) {
    case setting_int32:
    case setting_flag:
    case setting_short:
      store_int32(r->model, f, 0, int32_value(j, path));
      break;
    case setting_uint32:
      store_int32(r->model, f, 0, static_cast<int32_t>(static_cast<uint32_t>(integer(j, path, INT32_MIN, UINT32_MAX))));
      break;
    case setting_text:
      set_text(r, f, j, path);
      break;
    case setting_array: {
      expect_array(j, path);
      if (j.size() > f->size / 4) fail(path, "at most " + std::to_string(f->size / 4) + " elements");
      std::memset(field_bytes(r->model, f), 0, f->size);
      for (size_t i = 0; i < j.size(); ++i) store_int32(r->model, f, static_cast<uint32_t>(i), int32_value(j[i], join(path, i)));
      break;
    }
    case setting_logfont:
      set_logfont(r, f, j, path);
      break;
    case setting_reserved: {
      std::string bytes = hex_bytes(j, path);
      if (bytes.size() > f->size) fail(path, "at most " + std::to_string(f->size) + " bytes");
      std::memset(field_bytes(r->model, f), 0, f->size);
      std::memcpy(field_bytes(r->model, f), bytes.data(), bytes.size());
      break;
    }
  }
  r->explicit_settings.insert(name);
}

// A per-entry value (page or program) stored into element `index` of an
// array setting, unless the settings section set that array as a whole.
void set_element(Reader* r, const char* array, uint32_t index, const json& j, const std::string& path) {
  if (r->explicit_settings.count(array)) fail(path, std::string("also set as a whole by /settings/") + array);
  store_int32(r->model, field(array), index, int32_value(j, path));
}

void read_settings(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) set_setting(r, it.key(), it.value(), join(path, it.key()));
}

void read_strings(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    const StringTableStep* step = find_string_step(it.key().c_str());
    if (step == nullptr || (step->kind != step_slot && step->kind != step_group_name))
      fail(p, step ? "not a single-string slot: give it under /lists or /pages" : "unknown string-table slot (pendrel-pack --slots lists them)");
    if (r->model->slots.count(it.key())) fail(p, "also given under /lists");
    r->model->slots[it.key()] = ansi(r, it.value(), p);
  }
}

void read_messages(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    int index = -1;
    for (int k = 0; k < message_count; ++k)
      if (it.key() == message_names[k] || it.key() == std::to_string(k)) index = k;
    if (index < 0) fail(p, "unknown message (names: confirm_exit ... disk_not_ready, or 0-21)");
    const json& m = expect_object(it.value(), p);
    check_keys(m, p, {"title", "text"});
    if (m.contains("title")) r->model->messages[index].title = ansi(r, m["title"], join(p, "title"));
    if (m.contains("text")) r->model->messages[index].text = ansi(r, m["text"], join(p, "text"));
  }
}

void read_programs(Reader* r, const json& j, const std::string& path) {
  expect_array(j, path);
  if (j.size() > static_cast<size_t>(program_capacity)) fail(path, "at most 100 program entries");
  static const char* const numbers[][2] = {
      {"use_batch", "program_use_batch"},         {"show_command", "program_show_command"},
      {"wait", "program_wait"},                   {"install_condition", "program_install_condition"},
      {"os_condition", "program_os_condition"},   {"before_install", "program_before_install"},
      {"embedded", "program_embedded"}};
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& e = expect_object(j[i], p);
    check_keys(e, p, {"path", "document", "arguments", "use_batch", "show_command", "wait", "install_condition",
                      "os_condition", "before_install", "embedded"});
    ProgramStrings s;
    if (e.contains("path")) s.path = ansi(r, e["path"], join(p, "path"));
    if (e.contains("document")) s.document = ansi(r, e["document"], join(p, "document"));
    if (e.contains("arguments")) s.arguments = ansi(r, e["arguments"], join(p, "arguments"));
    for (const auto& n : numbers)
      if (e.contains(n[0])) set_element(r, n[1], static_cast<uint32_t>(i), e[n[0]], join(p, n[0]));
    r->model->programs.push_back(s);
  }
}

void put_record(std::string* out, const std::string& data) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(static_cast<uint32_t>(data.size()) >> (8 * i)));
  *out += data;
}

void read_pages(Reader* r, const json& j, const std::string& path, std::string* documents) {
  expect_array(j, path);
  if (j.size() > static_cast<size_t>(page_capacity)) fail(path, "at most 20 pages");
  static const char* const numbers[][2] = {{"type", "page_type"},
                                           {"text_generated", "page_text_generated"},
                                           {"text_is_rtf", "page_text_is_rtf"},
                                           {"text_white", "page_text_white"},
                                           {"no_back", "page_no_back"}};
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& e = expect_object(j[i], p);
    check_keys(e, p, {"title", "subtitle", "text", "help_label", "help_file", "type", "text_generated",
                      "text_is_rtf", "text_white", "no_back", "document"});
    PageStrings s;
    if (e.contains("title")) s.title = ansi(r, e["title"], join(p, "title"));
    if (e.contains("subtitle")) s.subtitle = ansi(r, e["subtitle"], join(p, "subtitle"));
    if (e.contains("text")) s.text = ansi(r, e["text"], join(p, "text"));
    if (e.contains("help_label")) s.help_label = ansi(r, e["help_label"], join(p, "help_label"));
    if (e.contains("help_file")) s.help_file = ansi(r, e["help_file"], join(p, "help_file"));
    for (const auto& n : numbers)
      if (e.contains(n[0])) set_element(r, n[1], static_cast<uint32_t>(i), e[n[0]], join(p, n[0]));
    if (e.contains("document")) put_record(documents, byte_source(r, e["document"], join(p, "document")));
    r->model->pages.push_back(s);
  }
}

// ---- List rows -------------------------------------------------------------

// A field of a structured row: no separator of the list may appear in it.
std::string row_field(Reader* r, const json& row, const char* key, const std::string& path, const char* separators,
                      const std::string& fallback = "") {
  if (!row.contains(key)) return fallback;
  const json& v = row[key];
  std::string text = v.is_string() ? ansi(r, v, join(path, key)) : std::to_string(int32_value(v, join(path, key)));
  for (const char* s = separators; *s; ++s)
    if (text.find(*s) != std::string::npos) fail(join(path, key), std::string("contains '") + *s + "', which separates the row's fields");
  return text;
}

std::string flag_field(const json& row, const char* key, const std::string& path, const char* on, const char* off) {
  if (!row.contains(key)) return off;
  if (!row[key].is_boolean()) fail(join(path, key), "expected true or false");
  return row[key].get<bool>() ? on : off;
}

std::string file_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "folder", "destination", "set_attributes", "attributes", "flags", "never_overwrite",
                      "only_64bit", "only_32bit", "newer_destinations", "destination_index_3", "destination_index_2",
                      "destination_index_1", "shared"});
  const char* sep = ";|";
  bool folder = row.contains("folder");
  if (folder == row.contains("source")) fail(p, "give either source (a file row) or folder (a folder row)");
  int32_t flags = row.contains("flags") ? int32_value(row["flags"], join(p, "flags")) : 0;
  if (flag_field(row, "never_overwrite", p, "1", "0") == "1") flags |= 0x02;
  if (flag_field(row, "only_64bit", p, "1", "0") == "1") flags |= 0x10;
  if (flag_field(row, "only_32bit", p, "1", "0") == "1") flags |= 0x20;
  std::string newer;
  if (row.contains("newer_destinations") && row["newer_destinations"].is_array()) {
    const json& list = row["newer_destinations"];
    if (list.size() > 5) fail(join(p, "newer_destinations"), "at most five paths (Windows index 4/5, 6, 7, 8, 9)");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string item = ansi(r, list[i], join(join(p, "newer_destinations"), i));
      if (item.find_first_of(";|?") != std::string::npos) fail(join(join(p, "newer_destinations"), i), "contains ';', '|' or '?'");
      newer += (i ? "?" : "") + item;
    }
  } else {
    newer = row_field(r, row, "newer_destinations", p, sep);
  }
  std::string out;
  out += folder ? "" : row_field(r, row, "source", p, sep);
  out += ";" + row_field(r, row, folder ? "folder" : "destination", p, sep);
  out += ";" + flag_field(row, "set_attributes", p, "1", "0");
  out += ";" + row_field(r, row, "attributes", p, sep, "0");
  out += ";" + std::to_string(flags);
  out += ";" + newer;
  out += ";" + row_field(r, row, "destination_index_3", p, sep);
  out += ";" + row_field(r, row, "destination_index_2", p, sep);
  out += ";" + row_field(r, row, "destination_index_1", p, sep);
  out += ";" + flag_field(row, "shared", p, "1", "0");
  return out + "|";
}

std::string registry_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"key", "name", "data", "type", "view64"});
  const char* sep = ";|";
  if (!row.contains("key")) fail(p, "a registry row needs a key");
  std::string type = row_field(r, row, "type", p, sep, "String");
  std::string data;
  if (row.contains("data") && row["data"].is_array()) {
    const json& items = row["data"];
    bool binary = type == "Binary/Hex";
    for (size_t i = 0; i < items.size(); ++i) {
      std::string ip = join(join(p, "data"), i);
      if (binary) {
        static const char digits[] = "0123456789ABCDEF";
        int64_t b = integer(items[i], ip, 0, 255);
        data += std::string(i ? " " : "") + digits[b >> 4] + digits[b & 15];
      } else {
        std::string line = ansi(r, items[i], ip);
        if (line.find_first_of(";|") != std::string::npos) fail(ip, "contains ';' or '|'");
        data += (i ? "\r\n" : "") + line;
      }
    }
  } else {
    data = row_field(r, row, "data", p, sep);
  }
  return row_field(r, row, "key", p, sep) + ";" + row_field(r, row, "name", p, sep) + ";" + data + ";" + type + ";" +
         flag_field(row, "view64", p, "Y", "N") + "|";
}

std::string shortcut_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"label", "target", "arguments", "name", "icon_file", "icon_index", "start_folder", "hot_key",
                      "show_command"});
  const char* sep = ";";
  std::string out = row_field(r, row, "label", p, sep) + ";" + row_field(r, row, "target", p, sep) + ";" +
                    row_field(r, row, "arguments", p, sep) + ";" + row_field(r, row, "name", p, sep) + ";" +
                    row_field(r, row, "icon_file", p, sep) + ";" + row_field(r, row, "icon_index", p, sep) + ";" +
                    row_field(r, row, "start_folder", p, sep) + ";" + row_field(r, row, "hot_key", p, sep) + ";";
  if (row.contains("show_command")) out += row_field(r, row, "show_command", p, sep) + ";";
  return out;
}

std::string pin_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"label", "path"});
  return row_field(r, row, "label", p, ";") + ";" + row_field(r, row, "path", p, ";") + ";";
}

std::string com_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "is_64bit"});
  return row_field(r, row, "source", p, ";|") + ";" + flag_field(row, "is_64bit", p, "Y", "N") + "|";
}

std::string service_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "service_name", "display_name", "account", "password", "service_type", "start_type",
                      "interactive", "error_control", "replace"});
  const char* sep = ";|";
  std::string out = row_field(r, row, "source", p, sep);
  out += ";" + row_field(r, row, "service_name", p, sep);
  out += ";" + row_field(r, row, "display_name", p, sep);
  out += ";" + row_field(r, row, "account", p, sep);
  out += ";" + row_field(r, row, "password", p, sep);
  out += ";" + row_field(r, row, "service_type", p, sep, "0");
  out += ";" + row_field(r, row, "start_type", p, sep, "2");
  out += ";" + row_field(r, row, "interactive", p, sep, "0");
  out += ";" + row_field(r, row, "error_control", p, sep, "0") + ";";
  if (row.contains("replace")) out += row_field(r, row, "replace", p, sep) + ";";
  return out + "|";
}

// A row of the carry-over or delete list: kind "0" (a file or a file
// pattern) or "1" (a folder, optionally ending in a pattern), a separator,
// then the path relative to the folders.
std::string item_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"file", "folder"});
  if (row.contains("file") == row.contains("folder")) fail(p, "give either file (kind 0) or folder (kind 1)");
  const bool folder = row.contains("folder");
  return std::string(folder ? "1" : "0") + ";" + row_field(r, row, folder ? "folder" : "file", p, "|") + "|";
}

using RowWriter = std::string (*)(Reader*, const json&, const std::string&);

// A '|'-ended list: a string is the raw text of the whole list; an array
// holds rows, each a structured object (when the list has a row writer) or
// the raw text of one row, to which the '|' is added.
std::string ended_list(Reader* r, const json& j, const std::string& path, RowWriter structured) {
  if (j.is_string()) return ansi(r, j, path);
  expect_array(j, path);
  std::string out;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    if (j[i].is_string()) out += ansi(r, j[i], p) + "|";
    else if (structured && j[i].is_object()) out += structured(r, j[i], p);
    else fail(p, structured ? "expected a row object or the raw text of a row" : "expected the text of an item");
  }
  return out;
}

// A counted list: one string per row, structured or raw.
std::vector<std::string> counted_list(Reader* r, const json& j, const std::string& path, RowWriter structured) {
  expect_array(j, path);
  std::vector<std::string> rows;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    if (j[i].is_string()) rows.push_back(ansi(r, j[i], p));
    else if (j[i].is_object()) rows.push_back(structured(r, expect_object(j[i], p), p));
    else fail(p, "expected a row object or the raw text of a row");
  }
  return rows;
}

std::string ini_text(Reader* r, const json& j, const std::string& path) {
  if (j.is_string()) return ansi(r, j, path);
  expect_array(j, path);
  std::string out;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& s = expect_object(j[i], p);
    check_keys(s, p, {"section", "keys"});
    out += "[" + row_field(r, s, "section", p, "[]\r\n") + "]\r\n";
    if (!s.contains("keys")) continue;
    const json& keys = expect_object(s["keys"], join(p, "keys"));
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      std::string kp = join(join(p, "keys"), it.key());
      json key_json = it.key();
      std::string key = ansi(r, key_json, kp);
      if (key.find_first_of("=[\r\n") != std::string::npos) fail(kp, "a key may not hold '=', '[' or a line break");
      if (it.value().is_null()) out += key + "=\r\n";  // deletes the key
      else out += key + "=" + row_field(r, keys, it.key().c_str(), join(p, "keys"), "\r\n") + "\r\n";
    }
  }
  return out;
}

struct ListKind {
  const char* name;
  RowWriter rows;  // structured row writer, or null for plain items
  bool counted;
};

const ListKind list_kinds[] = {
    {"file_list", file_row, false},
    {"carry_over_list", item_row, false},
    {"previous_install_delete_list", item_row, false},
    {"service_files", service_row, false},
    {"com_server_files", com_row, false},
    {"group_shortcuts", shortcut_row, true},
    {"desktop_shortcuts", shortcut_row, true},
    {"sendto_shortcuts", shortcut_row, true},
    {"start_menu_shortcuts", shortcut_row, true},
    {"startup_shortcuts", shortcut_row, true},
    {"quick_launch_shortcuts", shortcut_row, true},
    {"programs_shortcuts", shortcut_row, true},
    {"taskbar_pins", pin_row, true},
    {"start_menu_pins", pin_row, true},
    {"start_pins", pin_row, true},
};

void set_slot(Reader* r, const std::string& name, const std::string& text, const std::string& path) {
  if (r->model->slots.count(name)) fail(path, "slot " + name + " is also given under /strings");
  r->model->slots[name] = text;
}

void read_lists(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& name = it.key();
    std::string p = join(path, name);
    const json& v = it.value();
    const ListKind* kind = nullptr;
    for (const ListKind& k : list_kinds)
      if (name == k.name) kind = &k;
    if (kind && kind->counted) {
      r->model->lists[name] = counted_list(r, v, p, kind->rows);
    } else if (kind) {
      set_slot(r, name, ended_list(r, v, p, kind->rows), p);
    } else if (name == "registry") {
      if (!r->model->blocks[registry_block].empty()) fail(p, "also given as /blocks/registry_block");
      std::string text = ended_list(r, v, p, registry_row);
      if (!text.empty()) r->model->blocks[registry_block] = text + '\0';
    } else if (name == "ini_entries") {
      set_slot(r, name, ini_text(r, v, p), p);
    } else if (name == "dotnet_assemblies") {
      std::string files, options, flags;
      for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
        std::string ip = join(p, i);
        const json& a = expect_object(v[i], ip);
        check_keys(a, ip, {"path", "options", "flags"});
        files += row_field(r, a, "path", ip, "|") + "|";
        options += row_field(r, a, "options", ip, "|") + "|";
        flags += row_field(r, a, "flags", ip, "|", "0") + "|";
      }
      set_slot(r, "dotnet_assembly_files", files, p);
      set_slot(r, "dotnet_assembly_options", options, p);
      set_slot(r, "dotnet_assembly_flags", flags, p);
    } else if (name == "path_folders") {
      std::string text;
      if (v.is_string()) text = ansi(r, v, p);
      else
        for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
          std::string folder = ansi(r, v[i], join(p, i));
          if (folder.find(';') != std::string::npos) fail(join(p, i), "contains ';', which separates the folders");
          text += (i ? ";" : "") + folder;
        }
      set_slot(r, name, text, p);
    } else if (name == "volume_file_lists") {
      std::string text;
      if (v.is_string()) text = ansi(r, v, p);
      else
        for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
          std::string vp = join(p, i);
          if (i) text += "|";
          for (size_t f = 0; f < expect_array(v[i], vp).size(); ++f) {
            std::string file = ansi(r, v[i][f], join(vp, f));
            if (file.find_first_of(";|") != std::string::npos) fail(join(vp, f), "contains ';' or '|'");
            text += file + ";";
          }
        }
      set_slot(r, name, text, p);
    } else if (name == "cabinet_names") {
      std::vector<std::string> names;
      for (size_t i = 0; i < expect_array(v, p).size(); ++i) names.push_back(ansi(r, v[i], join(p, i)));
      r->model->lists[name] = names;
    } else {
      fail(p, "unknown list");
    }
  }
}

void read_blocks(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string p = join(path, it.key());
    int index = -1;
    for (int b = 0; b < data_block_count; ++b)
      if (it.key() == data_block_names[b]) index = b;
    if (index < 0) fail(p, "unknown data block");
    if (!r->model->blocks[index].empty()) fail(p, "block already filled from another part of the description");
    r->model->blocks[index] = byte_source(r, it.value(), p);
  }
}

void read_components(Reader* r, const json& j, const std::string& path) {
  expect_array(j, path);
  std::string names, descriptions, icons, programs;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& c = expect_object(j[i], p);
    check_keys(c, p, {"name", "description", "icon", "icon_embedded", "program", "program_embedded", "program_unused",
                      "data", "options"});
    names += row_field(r, c, "name", p, "") + '\0';
    descriptions += row_field(r, c, "description", p, "") + '\0';
    icons += flag_field(c, "icon_embedded", p, "1", "") + "|" + row_field(r, c, "icon", p, "") + '\0';
    programs += flag_field(c, "program_embedded", p, "1", "") + "|" + row_field(r, c, "program_unused", p, "|") + "|" +
                row_field(r, c, "program", p, "|") + "|" + row_field(r, c, "data", p, "|") + "|" +
                row_field(r, c, "options", p, "") + '\0';
  }
  const int blocks[] = {component_name_block, component_description_block, component_icon_block, component_program_block};
  const std::string* texts[] = {&names, &descriptions, &icons, &programs};
  for (int b = 0; b < 4; ++b) {
    if (!r->model->blocks[blocks[b]].empty()) fail(path, std::string("also given as /blocks/") + data_block_names[blocks[b]]);
    r->model->blocks[blocks[b]] = *texts[b];
  }
}

void read_payload(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"folder", "compression", "piece_size", "cabinet_name", "files", "pieces", "embed", "set_size",
                       "volume_folders"});
  PayloadOptions& payload = r->model->payload;
  if (j.contains("folder")) {
    if (!j["folder"].is_string()) fail(join(path, "folder"), "expected a folder path");
    std::filesystem::path folder = j["folder"].get<std::string>();
    if (folder.is_relative()) folder = std::filesystem::path(r->base) / folder;
    if (!std::filesystem::is_directory(folder)) fail(join(path, "folder"), "not a folder: " + folder.string());
    payload.folder = folder.string();
  }
  if (j.contains("compression")) {
    if (!j["compression"].is_string()) fail(join(path, "compression"), "expected a string");
    payload.compression = j["compression"].get<std::string>();
    std::vector<uint8_t> probe;
    std::string why;
    if (!write_cabinet({}, payload.compression, &probe, &why))
      fail(join(path, "compression"), "expected none, mszip, lzx, lzx:15..lzx:21, quantum or quantum:10..quantum:21, with an optional effort /1../9");
  }
  if (j.contains("piece_size")) payload.piece_size = static_cast<uint32_t>(integer(j["piece_size"], join(path, "piece_size"), 1, INT32_MAX));
  if (j.contains("cabinet_name")) payload.cabinet_name = ansi(r, j["cabinet_name"], join(path, "cabinet_name"));
  // Entries named as they stand: any stored name, for tests of hostile names.
  if (j.contains("files")) {
    const json& files = expect_array(j["files"], join(path, "files"));
    for (size_t i = 0; i < files.size(); ++i) {
      std::string p = join(join(path, "files"), i);
      const json& f = expect_object(files[i], p);
      check_keys(f, p, {"name", "data", "date", "time", "attributes"});
      if (!f.contains("name") || !f.contains("data")) fail(p, "give name and data");
      PayloadEntry entry;
      entry.name = ansi(r, f["name"], join(p, "name"));
      if (entry.name.empty() || entry.name.size() > 255) fail(join(p, "name"), "a stored name has 1-255 bytes");
      std::string bytes = byte_source(r, f["data"], join(p, "data"));
      entry.data.assign(bytes.begin(), bytes.end());
      if (f.contains("date")) entry.date = static_cast<uint16_t>(integer(f["date"], join(p, "date"), 0, 65535));
      if (f.contains("time")) entry.time = static_cast<uint16_t>(integer(f["time"], join(p, "time"), 0, 65535));
      if (f.contains("attributes"))
        entry.attributes = static_cast<uint16_t>(integer(f["attributes"], join(p, "attributes"), 0, 65535));
      payload.entries.push_back(std::move(entry));
    }
  }
  // Resources "IDR_CAB<number>" given as bytes, in place of the built pieces.
  if (j.contains("pieces")) {
    const json& pieces = expect_array(j["pieces"], join(path, "pieces"));
    for (size_t i = 0; i < pieces.size(); ++i) {
      std::string p = join(join(path, "pieces"), i);
      const json& piece = expect_object(pieces[i], p);
      check_keys(piece, p, {"number", "data"});
      if (!piece.contains("number") || !piece.contains("data")) fail(p, "give number and data");
      RawPiece raw;
      raw.number = static_cast<uint32_t>(integer(piece["number"], join(p, "number"), 0, 0xFFFFFFFFll));
      std::string bytes = byte_source(r, piece["data"], join(p, "data"));
      raw.data.assign(bytes.begin(), bytes.end());
      payload.pieces.push_back(std::move(raw));
    }
  }
  if (j.contains("embed")) {
    if (!j["embed"].is_boolean()) fail(join(path, "embed"), "expected true or false");
    payload.embed = j["embed"].get<bool>();
  }
  if (j.contains("set_size")) {
    payload.set_size = static_cast<uint32_t>(integer(j["set_size"], join(path, "set_size"), 1, INT32_MAX));
    if (payload.embed) fail(join(path, "set_size"), "a cabinet set is written beside the program: set embed to false");
  }
  if (j.contains("volume_folders")) {
    if (!j["volume_folders"].is_boolean()) fail(join(path, "volume_folders"), "expected true or false");
    payload.volume_folders = j["volume_folders"].get<bool>();
  }
}

void read_resources(Reader* r, const json& j, const std::string& path) {
  expect_array(j, path);
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& e = expect_object(j[i], p);
    check_keys(e, p, {"type", "data", "cabinet_of"});
    ExtraResource res;
    if (!e.contains("type") || !e["type"].is_string()) fail(join(p, "type"), "expected a resource type name");
    res.type = e["type"].get<std::string>();
    for (char c : res.type)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
        fail(join(p, "type"), "resource type names are upper-case letters, digits and '_'");
    if (res.type == "IDR_EXEDATA" || res.type.rfind("IDR_CAB", 0) == 0) fail(join(p, "type"), "made by the builder itself");
    if (e.contains("data") == e.contains("cabinet_of")) fail(p, "give either data or cabinet_of");
    if (e.contains("data")) {
      std::string bytes = byte_source(r, e["data"], join(p, "data"));
      res.data.assign(bytes.begin(), bytes.end());
    } else {
      const json& files = expect_array(e["cabinet_of"], join(p, "cabinet_of"));
      for (size_t f = 0; f < files.size(); ++f) {
        if (!files[f].is_string()) fail(join(join(p, "cabinet_of"), f), "expected a file path");
        std::filesystem::path file = files[f].get<std::string>();
        if (file.is_relative()) file = std::filesystem::path(r->base) / file;
        if (!std::filesystem::is_regular_file(file)) fail(join(join(p, "cabinet_of"), f), "no such file: " + file.string());
        res.cabinet_files.push_back(file.string());
      }
    }
    r->model->resources.push_back(res);
  }
}

uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void append32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

// The icon block from the first image of an .ico file: the 32-byte header
// the stub reads (with addresses as if the image sat at a fixed place in the
// builder's memory), then the image in icon-resource form.
std::string icon_block_from_ico(const std::string& ico, const std::string& path) {
  if (ico.size() < 22 || le32(ico, 0) != 0x00010000u || (static_cast<uint8_t>(ico[4]) | static_cast<uint8_t>(ico[5]) << 8) == 0)
    fail(path, "not an icon file");
  uint32_t size = le32(ico, 6 + 8), offset = le32(ico, 6 + 12);
  if (offset > ico.size() || size > ico.size() - offset || size < 40) fail(path, "icon image outside the file");
  std::string image = ico.substr(offset, size);
  if (le32(image, 0) != 40) fail(path, "the first icon image is not a bitmap (PNG icons are not supported)");
  int32_t width = static_cast<int32_t>(le32(image, 4));
  int32_t height = static_cast<int32_t>(le32(image, 8)) / 2;
  uint32_t bits = static_cast<uint8_t>(image[14]) | static_cast<uint8_t>(image[15]) << 8;
  uint32_t colors = le32(image, 32);
  if (colors == 0 && bits <= 8) colors = 1u << bits;
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || bits == 0 || bits > 32) fail(path, "bad icon image header");
  uint32_t color_bytes = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4 * static_cast<uint32_t>(height);
  uint32_t mask_bytes = (static_cast<uint32_t>(width) + 31) / 32 * 4 * static_cast<uint32_t>(height);
  if (40 + 4 * colors + color_bytes + mask_bytes > size) fail(path, "icon image shorter than its header says");
  const uint32_t base = 0x00A00000u;  // any fixed address: the stub re-bases them
  std::string block;
  append32(&block, static_cast<uint32_t>(width));
  append32(&block, static_cast<uint32_t>(height));
  append32(&block, bits);
  append32(&block, base);
  append32(&block, size);
  append32(&block, base);
  append32(&block, base + 40 + 4 * colors);
  append32(&block, base + 40 + 4 * colors + color_bytes);
  return block + image;
}

void default_count(Reader* r, const char* setting, size_t count) {
  if (r->explicit_settings.count(setting)) return;
  store_int32(r->model, field(setting), 0, static_cast<int32_t>(count));
}

// "uninstaller": the program (data block 6), its settings block (data block
// 7: the layout flag at offset 20, the text at 24 or 84, then a count and
// two 260-byte paths that setup resolves, the redirection flag at +796 and
// any further bytes), and the settings create_uninstaller and
// uninstaller_path.
void read_uninstaller(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"path", "program", "settings_block"});
  PackageModel* m = r->model;
  default_count(r, "create_uninstaller", 1);
  if (j.contains("path")) {
    if (r->explicit_settings.count("uninstaller_path")) fail(join(path, "path"), "also set by /settings/uninstaller_path");
    set_setting(r, "uninstaller_path", j["path"], join(path, "path"));
  }
  if (j.contains("program")) {
    if (!m->blocks[uninstaller_program_block].empty()) fail(path, "also given as /blocks/uninstaller_program_block");
    m->blocks[uninstaller_program_block] = byte_source(r, j["program"], join(path, "program"));
  }
  if (!j.contains("settings_block")) return;
  std::string bp = join(path, "settings_block");
  const json& b = expect_object(j["settings_block"], bp);
  check_keys(b, bp, {"layout", "text", "paths", "tail"});
  if (!m->blocks[uninstaller_data_block].empty()) fail(bp, "also given as /blocks/uninstaller_data_block");
  auto u32 = [](uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
    return out;
  };
  int32_t layout = b.contains("layout") ? int32_value(b["layout"], join(bp, "layout")) : 0;
  std::string block(20, '\0');
  block += u32(static_cast<uint32_t>(layout));
  if (layout != 0) block.append(84 - 24, '\0');
  if (b.contains("text")) block += row_field(r, b, "text", bp, "");
  block += '\0';
  if (b.contains("paths")) {
    const json& paths = expect_array(b["paths"], join(bp, "paths"));
    if (paths.size() > 2) fail(join(bp, "paths"), "at most two paths");
    block += u32(1);
    for (size_t i = 0; i < 2; ++i) {
      std::string text = i < paths.size() ? ansi(r, paths[i], join(join(bp, "paths"), i)) : "";
      if (text.size() > 259) fail(join(join(bp, "paths"), i), "a path holds at most 259 characters");
      block += text + std::string(260 - text.size(), '\0');
    }
    block.append(796 - 524, '\0');
    block += u32(0);  // redirection flag, set by setup
  } else {
    block += u32(0);
  }
  if (b.contains("tail")) block += byte_source(r, b["tail"], join(bp, "tail"));
  m->blocks[uninstaller_data_block] = block;
}

void read_description(Reader* r, const json& j) {
  expect_object(j, "");
  check_keys(j, "", {"stub", "output", "string_encoding", "settings", "strings", "messages", "programs", "pages",
                     "page_picture", "header_image", "icon", "lists", "blocks", "components", "payload", "resources",
                     "uninstaller"});
  PackageModel* m = r->model;
  if (j.contains("string_encoding")) {
    if (!j["string_encoding"].is_string() ||
        (j["string_encoding"] != "cp1252" && j["string_encoding"] != "latin1"))
      fail("/string_encoding", "expected \"cp1252\" or \"latin1\"");
    r->encoding = j["string_encoding"].get<std::string>();
  }
  auto path_of = [&](const char* key) {
    if (!j[key].is_string()) fail(std::string("/") + key, "expected a file path");
    std::filesystem::path p = j[key].get<std::string>();
    return (p.is_relative() ? std::filesystem::path(r->base) / p : p).string();
  };
  if (j.contains("stub")) m->stub = path_of("stub");
  if (j.contains("output")) m->output = path_of("output");
  // Blocks first, so that the structured parts can tell when they collide.
  if (j.contains("blocks")) read_blocks(r, j["blocks"], "/blocks");
  if (j.contains("icon")) {
    const json& icon = expect_object(j["icon"], "/icon");
    check_keys(icon, "/icon", {"file"});
    if (!icon.contains("file")) fail("/icon", "give the icon as {\"file\": \"app.ico\"}");
    if (!m->blocks[icon_block].empty()) fail("/icon", "also given as /blocks/icon_block");
    m->blocks[icon_block] = icon_block_from_ico(file_bytes(r, icon["file"], "/icon/file"), "/icon/file");
  }
  if (j.contains("settings")) read_settings(r, j["settings"], "/settings");
  if (j.contains("strings")) read_strings(r, j["strings"], "/strings");
  if (j.contains("messages")) read_messages(r, j["messages"], "/messages");
  if (j.contains("programs")) read_programs(r, j["programs"], "/programs");
  std::string documents;
  if (j.contains("pages")) read_pages(r, j["pages"], "/pages", &documents);
  if (j.contains("page_picture")) {
    put_record(&documents, byte_source(r, j["page_picture"], "/page_picture"));
    default_count(r, "has_page_picture", 1);
  }
  if (j.contains("header_image")) {
    put_record(&documents, byte_source(r, j["header_image"], "/header_image"));
    default_count(r, "has_header_image", 1);
  }
  if (!documents.empty()) {
    if (!m->blocks[page_document_block].empty()) fail("/pages", "page documents also given as /blocks/page_document_block");
    m->blocks[page_document_block] = documents;
  }
  if (j.contains("lists")) read_lists(r, j["lists"], "/lists");
  if (j.contains("components")) {
    read_components(r, j["components"], "/components");
    default_count(r, "component_count", j["components"].size());
  }
  if (j.contains("uninstaller")) read_uninstaller(r, j["uninstaller"], "/uninstaller");
  if (j.contains("payload")) read_payload(r, j["payload"], "/payload");
  if (j.contains("resources")) read_resources(r, j["resources"], "/resources");

  if ((!m->payload.folder.empty() || !m->payload.entries.empty()) && !m->lists.count("cabinet_names")) {
    m->lists["cabinet_names"] = {m->payload.cabinet_name};
    m->payload.names_defaulted = true;
    m->payload.count_defaulted = !r->explicit_settings.count("cabinet_count");
  }
  default_count(r, "program_count", m->programs.size());
  default_count(r, "page_count", m->pages.size());
  for (int s = 0; s < string_table_step_count; ++s) {
    const StringTableStep& step = string_table_steps[s];
    if (step.kind != step_counted_list && step.kind != step_cabinet_names) continue;
    for (const SettingField& f : settings_fields)
      if (f.offset == step.count_offset) {
        auto it = m->lists.find(step.name);
        default_count(r, f.name, it == m->lists.end() ? 0 : it->second.size());
      }
  }
  // The group name is written only when the walk will read it.
  if (m->slots.count("program_group_name") && !m->slots["program_group_name"].empty() &&
      m->settings.group_shortcut_count <= 0)
    fail("/strings/program_group_name", "the name is read only when group_shortcut_count is above 0 (no group rows)");
}

// 1-based line and column of a byte position.
std::string position_text(const std::string& text, size_t byte) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, column = 1;
    else ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " + std::to_string(byte) + ")";
}

// Code points 0x80-0x9F of code page 1252 (0 = unassigned there).
const uint16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int utf8_to_ansi(const std::string& utf8, const std::string& encoding, std::string* out, std::string* error) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    size_t extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else return *error = "invalid UTF-8", 0;
    if (extra && i + extra >= utf8.size()) return *error = "invalid UTF-8", 0;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) return *error = "invalid UTF-8", 0;
      cp = cp << 6 | (cc & 0x3F);
    }
    i += extra + 1;
    int byte = -1;
    if (encoding == "latin1") {
      if (cp <= 0xFF) byte = static_cast<int>(cp);
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      byte = static_cast<int>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (cp1252_high[k] != 0 && cp1252_high[k] == cp) byte = 0x80 + k;
    }
    if (byte < 0) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "U+%04X", static_cast<unsigned>(cp));
      return *error = std::string("character ") + hex + " has no code in " + encoding, 0;
    }
    out->push_back(static_cast<char>(byte));
  }
  return 1;
}

int read_package_description(const std::string& text, const std::string& base_folder, PackageModel* model,
                             std::string* error) {
  *model = PackageModel{};
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    size_t reason = what.find("syntax error");
    *error = position_text(text, e.byte > 0 ? e.byte - 1 : 0) + ": " +
             (reason == std::string::npos ? what : what.substr(reason));
    return 0;
  }
  Reader reader{base_folder, "cp1252", model, {}};
  try {
    read_description(&reader, j);
  } catch (const Failure& f) {
    *error = (f.path.empty() ? std::string("/") : f.path) + ": " + f.reason;
    return 0;
  } catch (const json::exception& e) {
    *error = std::string("description: ") + e.what();
    return 0;
  }
  return 1;
}
