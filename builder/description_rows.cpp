#include "builder/description_rows.h"

#include <algorithm>
#include <iterator>

#include "actions/registry_rows.h"
#include "base/text_case.h"
#include "builder/description_checks.h"
#include "install/file_list.h"

namespace description {

namespace {

using RowWriter = std::string (*)(Reader*, const json&, const std::string&);
// Declared ahead because derived_file_list also takes a "rows" list, while the definition comes
// after the row writers it serves.
std::string ended_list(Reader* r, const json& j, const std::string& path, RowWriter structured);

// The keys of a file row; the fields 6 to 8 also go by the oldest
// Windows each serves.
const char* const file_row_keys[] = {"source", "folder", "destination", "set_attributes", "attributes", "flags",
                                     "never_overwrite", "only_64bit", "only_32bit", "newer_destinations",
                                     "destination_2000", "destination_98_me", "destination_95",
                                     "destination_index_3", "destination_index_2", "destination_index_1", "shared"};

// file_row looks up only the keys it knows, so without this test a misspelt key would drop out of
// the row unnoticed.
void check_file_row_keys(const json& row, const std::string& p) {
  for (auto it = row.begin(); it != row.end(); ++it)
    if (std::none_of(std::begin(file_row_keys), std::end(file_row_keys), [&](const char* k) { return it.key() == k; }))
      fail(join(p, it.key()), "unknown key");
}

// A destination of a row: its folder tokens must be the stub's.
std::string destination_field(Reader* r, const json& row, const char* key, const std::string& p, const char* sep) {
  // An absent key gives empty text. The separators are refused first, then the tokens are checked,
  // and here an unknown token is an error, where registry data only gets a warning.
  std::string text = row_field(r, row, key, p, sep);
  check_folder_tokens(r, text, join(p, key), token_use_general, unknown_token_fails);
  return text;
}

// One of the per-version destinations, under its name or its old key.
std::string version_destination(Reader* r, const json& row, const char* key, const char* old_key, const std::string& p) {
  // Both spellings fill the same field, so giving both is refused instead of letting one win
  // silently. When neither is present the old key is looked up, found absent, and the field stays
  // empty.
  if (row.contains(key) && row.contains(old_key)) fail(join(p, old_key), std::string("also given as ") + key);
  return destination_field(r, row, row.contains(key) ? key : old_key, p, ";|");
}

// Writes ten fields in a fixed order, empty ones included, because the place of a field is its
// only label. With source "\a.txt" and destination "<InstallFolder>\a.txt" alone, the row is
// "\a.txt;<InstallFolder>\a.txt;0;0;0;;;;;0|".
std::string file_row(Reader* r, const json& row, const std::string& p) {
  check_file_row_keys(row, p);
  const char* sep = ";|";
  bool folder = row.contains("folder");
  // The two tests are equal when both keys are present or both are absent, and either case is
  // refused. A folder row goes out with an empty source field and its folder in the destination
  // field.
  if (folder == row.contains("source")) fail(p, "give either source (a file row) or folder (a folder row)");
  int32_t flags = row.contains("flags") ? int32_value(row["flags"], join(p, "flags")) : 0;
  // The named flags only add bits to the number given as "flags"; a false here does not clear a
  // bit that the number already sets.
  if (flag_field(row, "never_overwrite", p, "1", "0") == "1") flags |= file_flag_never_overwrite;
  if (flag_field(row, "only_64bit", p, "1", "0") == "1") flags |= file_flag_only_64bit;
  if (flag_field(row, "only_32bit", p, "1", "0") == "1") flags |= file_flag_only_32bit;
  std::string newer;
  if (row.contains("newer_destinations") && row["newer_destinations"].is_array()) {
    const json& list = row["newer_destinations"];
    if (list.size() > 5) fail(join(p, "newer_destinations"), "at most five paths (Windows index 4/5, 6, 7, 8, 9)");
    for (size_t i = 0; i < list.size(); ++i) {
      std::string ip = join(join(p, "newer_destinations"), i);
      std::string item = ansi(r, list[i], ip);
      if (item.find_first_of(";|?") != std::string::npos) fail(ip, "contains ';', '|' or '?'");
      check_folder_tokens(r, item, ip, token_use_general, unknown_token_fails);
      newer += (i ? "?" : "") + item;
    }
  } else {
    // The text form already has its '?' marks in place, so only ';' and '|' are refused in it.
    newer = destination_field(r, row, "newer_destinations", p, sep);
  }
  std::string source = folder ? "" : row_field(r, row, "source", p, sep);
  std::string destination = destination_field(r, row, folder ? "folder" : "destination", p, sep);
  if (destination.empty())
    fail(join(p, folder ? "folder" : "destination"),
         folder ? "a folder row needs the folder to make"
                : "a file row needs a destination (the install stops at a row without one)");
  // A token's folder is at least a drive root ("C:\").
  const size_t close = destination[0] == '<' ? destination.find('>') : std::string::npos;
  // The token's real length is unknown here, so it is counted as the three characters of a drive
  // root, which gives a lower bound. "<InstallFolder>\a.txt" has 21 characters with '>' at index
  // 14, so 21 - 14 - 1 + 3 = 9. Without a closed token at the start the whole text is counted.
  const size_t path_length = close == std::string::npos ? destination.size() : destination.size() - close - 1 + 3;
  if (path_length > path_limit)
    fail(join(p, folder ? "folder" : "destination"),
         "the path holds at least " + std::to_string(path_length) + " characters (Windows paths at most 259)");
  if (source.size() > file_source_max_length)
    fail(join(p, "source"), "source of " + std::to_string(source.size()) + " bytes (at most " +
                                std::to_string(file_source_max_length) + ")");
  // Notes the source together with the row's path in the description. Folder rows have no source
  // to note, and rows given as raw text do not pass through this function, so neither leaves an
  // entry here.
  if (!folder) r->file_rows.push_back(FileRowSource{p, source});
  std::string out = source;
  out += ";" + destination;
  out += ";" + flag_field(row, "set_attributes", p, "1", "0");
  out += ";" + row_field(r, row, "attributes", p, sep, "0");
  out += ";" + std::to_string(flags);
  out += ";" + newer;
  out += ";" + version_destination(r, row, "destination_2000", "destination_index_3", p);
  out += ";" + version_destination(r, row, "destination_98_me", "destination_index_2", p);
  out += ";" + version_destination(r, row, "destination_95", "destination_index_1", p);
  out += ";" + flag_field(row, "shared", p, "1", "0");
  // The length is measured without the closing '|', which is added on return.
  if (out.size() > file_row_max_length)
    fail(p, "row of " + std::to_string(out.size()) + " bytes (at most " + std::to_string(file_row_max_length) +
                "): the install stops at a longer one");
  return out + "|";
}

// The file list made from the payload: a row for every payload file, to
// the same place below one destination root, with per-file overrides, and
// then the rows given as they are (folder rows, extra rows).
std::string derived_file_list(Reader* r, const json& j, const std::string& path) {
  check_keys(j, path, {"destination", "files", "rows"});
  if (!j.contains("destination")) fail(path, "give the destination root (\"<InstallFolder>\")");
  std::string root = ansi(r, j["destination"], join(path, "destination"));
  while (!root.empty() && root.back() == '\\') root.pop_back();
  std::vector<std::string> names = payload_names(r->model->payload);
  if (names.empty()) fail(join(path, "destination"), "a file list made from the payload needs /payload/folder or /payload/files");
  std::vector<std::string> sorted_names = names;
  std::sort(sorted_names.begin(), sorted_names.end());
  const json no_overrides = json::object();
  const json& overrides = j.contains("files") ? expect_object(j["files"], join(path, "files")) : no_overrides;
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    std::string op = join(join(path, "files"), it.key());
    expect_object(it.value(), op);
    if (it.value().contains("source")) fail(join(op, "source"), "the source is the payload file the key names");
    if (!std::binary_search(sorted_names.begin(), sorted_names.end(), it.key()))
      fail(op, "\"" + it.key() + "\" is not a file of the payload (the names are relative, '\\' between folders)");
  }
  std::string out;
  for (const std::string& name : names) {
    json row = overrides.contains(name) ? overrides[name] : json::object();
    // A row made from the root alone reports its fields at the list itself,
    // where the author wrote them ("/lists/file_list/destination").
    std::string p = overrides.contains(name) ? join(join(path, "files"), name) : path;
    json source = "\\" + name;
    row["source"] = source;
    if (!row.contains("destination")) row["destination"] = j["destination"].get<std::string>() + "\\" + name;
    out += file_row(r, row, p);
  }
  if (j.contains("rows")) out += ended_list(r, j["rows"], join(path, "rows"), file_row);
  return out;
}

// The data of a registry row given as a list: bytes in hexadecimal for
// "Binary/Hex", else lines.
std::string registry_data_items(Reader* r, const json& items, const std::string& p, const std::string& type) {
  // Expects a type that registry_type has already resolved, so "REG_BINARY" arrives here as
  // "Binary/Hex" and takes the byte branch.
  std::string data;
  bool binary = type == "Binary/Hex";
  for (size_t i = 0; i < items.size(); ++i) {
    std::string ip = join(join(p, "data"), i);
    if (binary) {
      static const char digits[] = "0123456789ABCDEF";
      // The range 0 to 255 keeps both digit indexes within the table: b >> 4 is the high digit and
      // b & 15 the low one. The items 10 and 255 give "0A FF".
      int64_t b = integer(items[i], ip, 0, 255);
      data += std::string(i ? " " : "") + digits[b >> 4] + digits[b & 15];
    } else {
      std::string line = ansi(r, items[i], ip);
      if (line.find_first_of(";|") != std::string::npos) fail(ip, "contains ';' or '|'");
      // The line break goes between lines only, so the last line has none after it. Each line is
      // searched for the row's separators because this text does not pass through row_field.
      data += (i ? "\r\n" : "") + line;
    }
  }
  return data;
}

// The short and system forms of the root keys, written as the stub's names.
struct RootAlias {
  // Pairs an accepted spelling with the name to write. The same struct serves the table of value
  // types further down.
  const char* alias;
  const char* name;
};
const RootAlias root_aliases[] = {
    {"HKCR", "HKEY_CLASSES_ROOT"}, {"HKCU", "HKEY_CURRENT_USER"},   {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKU", "HKEY_USERS"},         {"HKCC", "HKEY_CURRENT_CONFIG"}, {"HKDD", "HKEY_DYN_DATA"},
};

// The system's value type names, written as the stub's.
const RootAlias type_aliases[] = {
    {"REG_SZ", "String"},   {"REG_EXPAND_SZ", "Unexpanded String"}, {"REG_MULTI_SZ", "Multiple Strings"},
    {"REG_DWORD", "DWORD"}, {"REG_BINARY", "Binary/Hex"},
};

// Matches without regard to case and returns the table's own string, or null when no alias fits.
// Both callers try the stub's names first and come here only when those do not match.
const char* alias_of(const RootAlias* aliases, size_t count, const std::string& text) {
  for (size_t i = 0; i < count; ++i)
    if (same_text_ignoring_case(text.c_str(), aliases[i].alias)) return aliases[i].name;
  return nullptr;
}

// "HKLM\Software\..." becomes "HKEY_LOCAL_MACHINE\Software\..."; a root the
// stub does not know, or a key without a subkey, is refused.
std::string registry_key(const std::string& key, const std::string& kp) {
  size_t slash = key.find('\\');
  // Refuses a key without '\' and one that ends at its first '\', such as "HKLM\", where the '\'
  // is at index 4 of 5 characters.
  if (slash == std::string::npos || slash + 1 == key.size())
    fail(kp, "a key is a root key, '\\' and a subkey (\"HKEY_CURRENT_USER\\\\Software\\\\Product\")");
  std::string root = key.substr(0, slash);
  // A root the stub knows is passed on with the key exactly as it was written.
  if (root_key_code_from_name(root.c_str()) != 0) return key;
  // Only the root is replaced; the rest is kept from the first '\' on. For "HKLM\Software" the cut
  // is at index 4, and "\Software" is put after "HKEY_LOCAL_MACHINE".
  if (const char* full = alias_of(root_aliases, std::size(root_aliases), root)) return full + key.substr(slash);
  // No return follows, so this function relies on fail not coming back.
  fail(kp, "unknown root key \"" + root + "\" (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, "
                                          "HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, or HKCR, HKCU, HKLM, HKU, HKCC)");
}

std::string registry_type(const std::string& type, const std::string& tp) {
  // The stub's own names pass unchanged, and the system names are translated. Everything after
  // this point can rely on a name the stub understands.
  if (is_registry_type_name(type.c_str())) return type;
  if (const char* name = alias_of(type_aliases, std::size(type_aliases), type)) return name;
  fail(tp, "unknown value type \"" + type + "\" (String, Unexpanded String, Multiple Strings, DWORD, Binary/Hex)");
}

// The data text as the stub will read it for its type.
void check_registry_data(Reader* r, const std::string& data, const std::string& type, const std::string& dp) {
  const uint32_t code = registry_type_from_name(type.c_str());
  // Accepts leading blanks, one optional sign and then digits up to the end. " -12" passes, while
  // "", "-", "12 " and "0x10" are refused. A DWORD value without data therefore fails too.
  if (code == registry_dword) {
    size_t i = data.find_first_not_of(" \t");
    if (i != std::string::npos && (data[i] == '-' || data[i] == '+')) ++i;
    if (i == std::string::npos || i >= data.size() || data.find_first_not_of("0123456789", i) != std::string::npos)
      fail(dp, "DWORD data is a decimal number");
  } else if (code == registry_binary) {
    // The converted bytes are thrown away; only the success of the conversion counts. Each byte
    // takes two digits, so half the length plus one is room enough: "0A FF" has five characters
    // and gets three bytes for its two. Empty data is accepted without converting.
    std::vector<uint8_t> bytes(data.size() / 2 + 1);
    size_t length = 0;
    if (!data.empty() && !convert_binary_data(data.c_str(), bytes.data(), &length))
      fail(dp, "Binary/Hex data is two-digit hexadecimal bytes separated by single spaces");
  } else if (code == registry_sz || code == registry_expand_sz) {
    // Only the two string types are searched for folder tokens, and a token that is not known
    // gives a warning, not an error.
    check_folder_tokens(r, data, dp, token_use_general, unknown_token_warns);
  }
}

// A value of a registry row: "name;data;type;".
std::string registry_value_fields(Reader* r, const json& row, const std::string& p) {
  const char* sep = ";|";
  // The type is settled first, because it decides both how a list of items is written and how a
  // plain text is checked.
  std::string type = registry_type(row_field(r, row, "type", p, sep, "String"), join(p, "type"));
  std::string data;
  if (row.contains("data") && row["data"].is_array()) {
    data = registry_data_items(r, row["data"], p, type);
  } else {
    // Data given as one text is checked as a whole. The list form above has its items checked one
    // by one as they are written.
    data = row_field(r, row, "data", p, sep);
    check_registry_data(r, data, type, join(p, "data"));
  }
  return row_field(r, row, "name", p, sep) + ";" + data + ";" + type + ";";
}

// A row, or a key with its values: {"key", "view64", "values": [{"name",
// "data", "type"}, ...]}.
std::string registry_row(Reader* r, const json& row, const std::string& p) {
  if (!row.contains("key")) fail(p, "a registry row needs a key");
  const bool grouped = row.contains("values");
  // In the grouped form name, data and type belong inside the values. Beside them they would be
  // ignored, so they are refused there.
  if (grouped) check_keys(row, p, {"key", "view64", "values"});
  else check_keys(row, p, {"key", "name", "data", "type", "view64"});
  const std::string raw_key = row_field(r, row, "key", p, ";|");
  const std::string view64 = flag_field(row, "view64", p, "Y", "N");
  std::vector<std::string> values;
  if (!grouped) {
    values.push_back(registry_value_fields(r, row, p));
  } else {
    const json& list = expect_array(row["values"], join(p, "values"));
    // Each value object allows only its own three keys; key and view64 are stated once and apply
    // to the whole group.
    for (size_t i = 0; i < list.size(); ++i) {
      std::string vp = join(join(p, "values"), i);
      check_keys(expect_object(list[i], vp), vp, {"name", "data", "type"});
      values.push_back(registry_value_fields(r, list[i], vp));
    }
  }
  const std::string key = registry_key(raw_key, join(p, "key"));
  std::string out;
  // The key is repeated for every value, as each stub row stands alone. Key "HKCU\Software\P" with
  // name "A" and data "1" gives "HKEY_CURRENT_USER\Software\P;A;1;String;N|". An empty "values"
  // array yields no row at all.
  for (const std::string& value : values) out += key + ";" + value + view64 + "|";
  return out;
}

// A path field of a shortcut: the stub expands the token at its start.
std::string shortcut_path(Reader* r, const json& row, const char* key, const std::string& p) {
  // Only ';' is refused. Shortcut and pin rows are kept as separate strings, so a '|' has no
  // meaning as a row end in them.
  std::string text = row_field(r, row, key, p, ";");
  check_folder_tokens(r, text, join(p, key), token_use_general, unknown_token_fails);
  return text;
}

// A number field of a row, by number or by name.
std::string named_field(const json& row, const char* key, const std::string& p, const char* names,
                        const std::string& fallback = "") {
  // The fallback is returned as it is, without a lookup among the names, so it must already be the
  // text for the row: a number or nothing.
  if (!row.contains(key)) return fallback;
  return std::to_string(named_int32(row[key], join(p, key), value_names_of(names)));
}

// Writes eight ';'-ended fields, and a ninth when show_command is given. No '|' is added, because
// the result becomes one string of a counted list.
std::string shortcut_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"label", "target", "arguments", "name", "icon_file", "icon_index", "start_folder", "hot_key",
                      "show_command"});
  const char* sep = ";";
  std::string name = row_field(r, row, "name", p, sep);
  // The name has rules beyond the separator, so it is read and checked before the row is put
  // together.
  check_shortcut_name(r, name, join(p, "name"));
  std::string out = row_field(r, row, "label", p, sep) + ";" + shortcut_path(r, row, "target", p) + ";" +
                    row_field(r, row, "arguments", p, sep) + ";" + name + ";" +
                    shortcut_path(r, row, "icon_file", p) + ";" + named_field(row, "icon_index", p, "") + ";" +
                    shortcut_path(r, row, "start_folder", p) + ";" + row_field(r, row, "hot_key", p, sep) + ";";
  // The last field is left out entirely when absent, not written empty, so a row without it ends
  // after hot_key.
  if (row.contains("show_command")) out += named_field(row, "show_command", p, "shortcut show_command") + ";";
  return out;
}

// Two ';'-ended fields and no '|', as pins are counted lists too. The path gets the same token
// check as the paths of a shortcut.
std::string pin_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"label", "path"});
  return row_field(r, row, "label", p, ";") + ";" + shortcut_path(r, row, "path", p) + ";";
}

// A row with only the source "a.dll" becomes "a.dll;N|". The '|' belongs to the row here, since
// ended_list adds none after a structured row.
std::string com_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "is_64bit"});
  return row_field(r, row, "source", p, ";|") + ";" + flag_field(row, "is_64bit", p, "Y", "N") + "|";
}

// Absent text fields stay empty but keep their place, and absent numbers get the defaults given
// below. Source "s.exe" with service_name "S" gives "s.exe;S;;;;0;2;0;0;|".
std::string service_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "service_name", "display_name", "account", "password", "service_type", "start_type",
                      "interactive", "error_control", "replace"});
  const char* sep = ";|";
  std::string out = row_field(r, row, "source", p, sep);
  out += ";" + row_field(r, row, "service_name", p, sep);
  out += ";" + row_field(r, row, "display_name", p, sep);
  out += ";" + row_field(r, row, "account", p, sep);
  out += ";" + row_field(r, row, "password", p, sep);
  out += ";" + named_field(row, "service_type", p, "service service_type", "0");
  out += ";" + named_field(row, "start_type", p, "service start_type", "2");
  out += ";" + row_field(r, row, "interactive", p, sep, "0");
  out += ";" + named_field(row, "error_control", p, "service error_control", "0") + ";";
  // An optional tenth field: it goes before the closing '|' and is omitted, separator included,
  // when it is not given.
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
  // The path is the last field, so a ';' within it is let through and only '|', the end of the
  // row, is refused. The folder "Data\*" gives "1;Data\*|".
  return std::string(folder ? "1" : "0") + ";" + row_field(r, row, folder ? "folder" : "file", p, "|") + "|";
}

// A '|'-ended list: a string is the raw text of the whole list; an array
// holds rows, each a structured object (when the list has a row writer) or
// the raw text of one row, to which the '|' is added.
std::string ended_list(Reader* r, const json& j, const std::string& path, RowWriter structured) {
  // A raw text is taken whole, so it must already carry the '|' after each of its rows.
  if (j.is_string()) return ansi(r, j, path);
  expect_array(j, path);
  std::string out;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    // A raw row gets its '|' here and should be given without one; a structured writer returns its
    // row with the '|' in place.
    if (j[i].is_string()) out += ansi(r, j[i], p) + "|";
    else if (structured && j[i].is_object()) out += structured(r, j[i], p);
    else fail(p, structured ? "expected a row object or the raw text of a row" : "expected the text of an item");
  }
  return out;
}

// A counted list: one string per row, structured or raw.
std::vector<std::string> counted_list(Reader* r, const json& j, const std::string& path, RowWriter structured) {
  // The strings stay separate, so no end mark is added and the writers used here must not add one.
  // The writer is called without a test for null, so a counted list needs to have one.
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
  // A plain string is the finished INI text and is used as it stands.
  if (j.is_string()) return ansi(r, j, path);
  expect_array(j, path);
  std::string out;
  for (size_t i = 0; i < j.size(); ++i) {
    std::string p = join(path, i);
    const json& s = expect_object(j[i], p);
    check_keys(s, p, {"section", "keys"});
    // Section "Main" with the key "Lang" set to "en" gives "[Main]", then "Lang=en", each ended by
    // a carriage return and line feed. Brackets and line breaks in the name would spoil the header
    // line, so they are refused.
    out += "[" + row_field(r, s, "section", p, "[]\r\n") + "]\r\n";
    // A section without "keys" still leaves its header line in the text.
    if (!s.contains("keys")) continue;
    const json& keys = expect_object(s["keys"], join(p, "keys"));
    for (auto it = keys.begin(); it != keys.end(); ++it) {
      std::string kp = join(join(p, "keys"), it.key());
      // ansi takes a JSON value, so the key is wrapped in one to get the same conversion as the
      // other texts.
      json key_json = it.key();
      std::string key = ansi(r, key_json, kp);
      if (key.find_first_of("=[\r\n") != std::string::npos) fail(kp, "a key may not hold '=', '[' or a line break");
      // An empty string as the value produces the same line as null, a key with nothing after the
      // '='.
      if (it.value().is_null()) out += key + "=\r\n";  // deletes the key
      else out += key + "=" + row_field(r, keys, it.key().c_str(), join(p, "keys"), "\r\n") + "\r\n";
    }
  }
  return out;
}

// Ties a list name to its row writer and its way of storage. A new entry in the table below is
// enough for read_lists to accept the name.
struct ListKind {
  const char* name;
  RowWriter rows;  // structured row writer, or null for plain items
  // True stores the rows as separate strings in the model's lists; false joins them into a slot.
  // The writer must match: rows that end in '|' for false, rows without it for true.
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

// Refuses a slot that already has an entry, even an empty one. It can only notice what is in the
// model by then, so a clash is found when the other text was read earlier.
void set_slot(Reader* r, const std::string& name, const std::string& text, const std::string& path) {
  if (r->model->slots.count(name)) fail(path, "slot " + name + " is also given under /strings");
  r->model->slots[name] = text;
}

// The registry list goes into its data block, NUL-ended.
void read_registry(Reader* r, const json& v, const std::string& p) {
  // The block can also be given directly, and writing the rows over it would lose that data.
  if (!r->model->blocks[registry_block].empty()) fail(p, "also given as /blocks/registry_block");
  std::string text = ended_list(r, v, p, registry_row);
  // The NUL is part of the stored data and counts in its size. An empty list leaves the block
  // empty instead of holding a lone NUL.
  if (!text.empty()) r->model->blocks[registry_block] = text + '\0';
}

// One object per assembly; its fields go into three parallel lists.
void read_dotnet_assemblies(Reader* r, const json& v, const std::string& p) {
  // The lists are matched by position, so every assembly adds one item to each, even an empty one.
  // If only the second of two has the options "x", options becomes "|x|" and flags "0|0|".
  std::string files, options, flags;
  // expect_array sits in the loop condition, so a value of the wrong type is refused before its
  // first item is used, and an empty array runs no pass.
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
}

// Folders separated by ';'.
std::string path_folders_text(Reader* r, const json& v, const std::string& p) {
  if (v.is_string()) return ansi(r, v, p);
  std::string text;
  for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
    std::string folder = ansi(r, v[i], join(p, i));
    if (folder.find(';') != std::string::npos) fail(join(p, i), "contains ';', which separates the folders");
    // The ';' goes between folders only: "C:\a" and "C:\b" give "C:\a;C:\b", with none at the end.
    text += (i ? ";" : "") + folder;
  }
  return text;
}

// Volumes separated by '|', each a list of ';'-ended files.
std::string volume_file_lists_text(Reader* r, const json& v, const std::string& p) {
  if (v.is_string()) return ansi(r, v, p);
  std::string text;
  for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
    std::string vp = join(p, i);
    // '|' stands between volumes while ';' ends each file: [["a", "b"], ["c"]] becomes "a;b;|c;".
    // A volume without files keeps its place, as in "|c;" for [[], ["c"]].
    if (i) text += "|";
    for (size_t f = 0; f < expect_array(v[i], vp).size(); ++f) {
      std::string file = ansi(r, v[i][f], join(vp, f));
      if (file.find_first_of(";|") != std::string::npos) fail(join(vp, f), "contains ';' or '|'");
      text += file + ";";
    }
  }
  return text;
}

}  // namespace

std::string row_field(Reader* r, const json& row, const char* key, const std::string& path, const char* separators,
                      const std::string& fallback) {
  // The fallback is not searched for separators, so callers must pass one that is fit for the row.
  if (!row.contains(key)) return fallback;
  const json& v = row[key];
  // A field may be a string or a 32-bit number; the number 5 is written as "5".
  std::string text = v.is_string() ? ansi(r, v, join(path, key)) : std::to_string(int32_value(v, join(path, key)));
  // Each character of separators is a separator of its own. The search runs on the converted text,
  // which is what goes into the row.
  for (const char* s = separators; *s; ++s)
    if (text.find(*s) != std::string::npos) fail(join(path, key), std::string("contains '") + *s + "', which separates the row's fields");
  return text;
}

// on and off are the texts to write, since some rows use "1" and "0" and others "Y" and "N".
std::string flag_field(const json& row, const char* key, const std::string& path, const char* on, const char* off) {
  if (!row.contains(key)) return off;
  return boolean_value(row[key], join(path, key)) ? on : off;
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
    // Must come before the table lookup is used: file_list is in the table as well, and ended_list
    // would refuse an object.
    if (name == "file_list" && v.is_object()) {
      set_slot(r, name, derived_file_list(r, v, p), p);
    } else if (kind && kind->counted) {
      r->model->lists[name] = counted_list(r, v, p, kind->rows);
    } else if (kind) {
      set_slot(r, name, ended_list(r, v, p, kind->rows), p);
    } else if (name == "registry") {
      read_registry(r, v, p);
    } else if (name == "ini_entries") {
      set_slot(r, name, ini_text(r, v, p), p);
    } else if (name == "dotnet_assemblies") {
      read_dotnet_assemblies(r, v, p);
    } else if (name == "path_folders") {
      set_slot(r, name, path_folders_text(r, v, p), p);
    } else if (name == "volume_file_lists") {
      set_slot(r, name, volume_file_lists_text(r, v, p), p);
    } else if (name == "cabinet_names") {
      // Plain names without separators, one string per cabinet. Unlike most lists here, this one
      // has no raw text form.
      std::vector<std::string> names;
      for (size_t i = 0; i < expect_array(v, p).size(); ++i) names.push_back(ansi(r, v[i], join(p, i)));
      r->model->lists[name] = names;
    } else {
      // A misspelt list name stops the build instead of leaving the list out of the package.
      fail(p, "unknown list");
    }
  }
}

}  // namespace description
