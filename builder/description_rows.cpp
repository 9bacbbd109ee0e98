#include "builder/description_rows.h"

#include "install/file_list.h"

namespace description {

namespace {

std::string file_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"source", "folder", "destination", "set_attributes", "attributes", "flags", "never_overwrite",
                      "only_64bit", "only_32bit", "newer_destinations", "destination_index_3", "destination_index_2",
                      "destination_index_1", "shared"});
  const char* sep = ";|";
  bool folder = row.contains("folder");
  if (folder == row.contains("source")) fail(p, "give either source (a file row) or folder (a folder row)");
  int32_t flags = row.contains("flags") ? int32_value(row["flags"], join(p, "flags")) : 0;
  if (flag_field(row, "never_overwrite", p, "1", "0") == "1") flags |= file_flag_never_overwrite;
  if (flag_field(row, "only_64bit", p, "1", "0") == "1") flags |= file_flag_only_64bit;
  if (flag_field(row, "only_32bit", p, "1", "0") == "1") flags |= file_flag_only_32bit;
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

// The data of a registry row given as a list: bytes in hexadecimal for
// "Binary/Hex", else lines.
std::string registry_data_items(Reader* r, const json& items, const std::string& p, const std::string& type) {
  std::string data;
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
  return data;
}

std::string registry_row(Reader* r, const json& row, const std::string& p) {
  check_keys(row, p, {"key", "name", "data", "type", "view64"});
  const char* sep = ";|";
  if (!row.contains("key")) fail(p, "a registry row needs a key");
  std::string type = row_field(r, row, "type", p, sep, "String");
  std::string data = row.contains("data") && row["data"].is_array() ? registry_data_items(r, row["data"], p, type)
                                                                    : row_field(r, row, "data", p, sep);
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

// The registry list goes into its data block, NUL-ended.
void read_registry(Reader* r, const json& v, const std::string& p) {
  if (!r->model->blocks[registry_block].empty()) fail(p, "also given as /blocks/registry_block");
  std::string text = ended_list(r, v, p, registry_row);
  if (!text.empty()) r->model->blocks[registry_block] = text + '\0';
}

// One object per assembly; its fields go into three parallel lists.
void read_dotnet_assemblies(Reader* r, const json& v, const std::string& p) {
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
}

// Folders separated by ';'.
std::string path_folders_text(Reader* r, const json& v, const std::string& p) {
  if (v.is_string()) return ansi(r, v, p);
  std::string text;
  for (size_t i = 0; i < expect_array(v, p).size(); ++i) {
    std::string folder = ansi(r, v[i], join(p, i));
    if (folder.find(';') != std::string::npos) fail(join(p, i), "contains ';', which separates the folders");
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
  if (!row.contains(key)) return fallback;
  const json& v = row[key];
  std::string text = v.is_string() ? ansi(r, v, join(path, key)) : std::to_string(int32_value(v, join(path, key)));
  for (const char* s = separators; *s; ++s)
    if (text.find(*s) != std::string::npos) fail(join(path, key), std::string("contains '") + *s + "', which separates the row's fields");
  return text;
}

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
    if (kind && kind->counted) {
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
      std::vector<std::string> names;
      for (size_t i = 0; i < expect_array(v, p).size(); ++i) names.push_back(ansi(r, v[i], join(p, i)));
      r->model->lists[name] = names;
    } else {
      fail(p, "unknown list");
    }
  }
}

}  // namespace description
