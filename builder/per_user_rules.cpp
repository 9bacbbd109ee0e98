#include "builder/per_user_rules.h"

#include <cstring>

#include "base/registry_roots.h"
#include "base/setting_values.h"
#include "base/text_case.h"

bool is_per_user_package(const PackageModel& model) { return model.settings.per_user_install != 0; }

namespace description {

namespace {

// The folder tokens of the machine's own folders, which only an
// administrator may write.
const char* const machine_tokens[] = {"<Win>",          "<Sys>",         "<Sys32>",       "<Sys64>",
                                      "<AutoSys>",      "<Fonts>",       "<ProgramFiles>", "<ProgramFiles64>",
                                      "<CommonFiles>",  "<CommonFiles64>", "<CommonDesktop>"};

const char* machine_token_in(const std::string& text) {
  for (const char* token : machine_tokens)
    if (contains_ignoring_case(text.c_str(), token)) return token;
  return nullptr;
}

void check_folder(const std::string& text, const std::string& path) {
  if (const char* token = machine_token_in(text))
    fail(path, std::string(token) +
                   " is a folder of the machine, which a per-user package cannot write (use <InstallFolder>, "
                   "<LocalAppData> or <AppData>)");
}

bool is_text(const json& row, const char* key) { return row.is_object() && row.contains(key) && row[key].is_string(); }

// The fields of a raw row, split at ';'.
std::vector<std::string> raw_fields(const std::string& row) {
  std::vector<std::string> fields(1);
  for (char c : row) {
    if (c == ';') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

const char* const file_destination_keys[] = {"destination", "folder", "destination_2000", "destination_98_me",
                                             "destination_95", "destination_index_3", "destination_index_2",
                                             "destination_index_1"};

void check_file_row(const json& row, const std::string& path) {
  if (row.is_string()) {
    const std::vector<std::string> f = raw_fields(row.get<std::string>());
    if (f.size() > 1) check_folder(f[1], path);
    if (f.size() > 9 && f[9] == "1")
      fail(path, "a shared file is counted in HKEY_LOCAL_MACHINE, which needs an administrator (install it into "
                 "the product's own folder, not shared)");
    return;
  }
  if (!row.is_object()) return;
  for (const char* key : file_destination_keys)
    if (is_text(row, key)) check_folder(row[key].get<std::string>(), join(path, key));
  if (is_text(row, "newer_destinations")) check_folder(row["newer_destinations"].get<std::string>(), join(path, "newer_destinations"));
  if (row.contains("newer_destinations") && row["newer_destinations"].is_array())
    for (size_t i = 0; i < row["newer_destinations"].size(); ++i)
      if (row["newer_destinations"][i].is_string())
        check_folder(row["newer_destinations"][i].get<std::string>(), join(join(path, "newer_destinations"), i));
  if (row.contains("shared") && row["shared"].is_boolean() && row["shared"].get<bool>())
    fail(join(path, "shared"), "a shared file is counted in HKEY_LOCAL_MACHINE, which needs an administrator "
                               "(install it into the product's own folder, not shared)");
}

void check_rows(const json& rows, const std::string& path, void (*check)(const json&, const std::string&)) {
  if (!rows.is_array()) return;
  for (size_t i = 0; i < rows.size(); ++i) check(rows[i], join(path, i));
}

void check_file_list(const json& list, const std::string& path) {
  if (list.is_array()) return check_rows(list, path, check_file_row);
  if (!list.is_object()) return;
  if (is_text(list, "destination")) check_folder(list["destination"].get<std::string>(), join(path, "destination"));
  if (list.contains("files") && list["files"].is_object())
    for (auto it = list["files"].begin(); it != list["files"].end(); ++it)
      check_file_row(it.value(), join(join(path, "files"), it.key()));
  if (list.contains("rows")) check_rows(list["rows"], join(path, "rows"), check_file_row);
}

// A key the current user may write: HKEY_CURRENT_USER (or HKCU).
void check_registry_key(const std::string& key, const std::string& path) {
  const std::string root = key.substr(0, key.find('\\'));
  if (root_key_code_from_name(root.c_str()) == root_current_user || same_text_ignoring_case(root.c_str(), "HKCU"))
    return;
  fail(path, "\"" + root + "\" needs an administrator; a per-user package writes below HKEY_CURRENT_USER "
             "(HKEY_CURRENT_USER\\Software\\... for settings, HKEY_CURRENT_USER\\Software\\Classes\\... for "
             "file types and classes)");
}

// The rows of a raw registry text, '|'-ended, each starting with its key.
void check_raw_registry(const std::string& text, const std::string& path) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(start, end - start);
    if (!row.empty() && row != std::string(1, '\0')) check_registry_key(row.substr(0, row.find(';')), path);
    start = end + 1;
  }
}

void check_registry_row(const json& row, const std::string& path) {
  if (row.is_string()) check_raw_registry(row.get<std::string>(), path);
  else if (is_text(row, "key")) check_registry_key(row["key"].get<std::string>(), join(path, "key"));
}

bool is_filled(const json& list) {
  return (list.is_string() && !list.get<std::string>().empty()) || (list.is_array() && !list.empty());
}

// The first row of a list, or the list itself when it is one text.
std::string first_row_path(const json& list, const std::string& path) { return list.is_array() ? join(path, 0) : path; }

struct RefusedList {
  const char* name;
  const char* reason;
};

const RefusedList refused_lists[] = {
    {"service_files", "a Windows service needs an administrator (start the program with the user's logon instead: "
                      "startup_shortcuts)"},
    {"com_server_files", "a COM server registers for the machine, which needs an administrator (register its "
                         "classes with registry rows below HKEY_CURRENT_USER\\Software\\Classes)"},
    {"path_folders", "the system Path needs an administrator (start the program by its shortcuts, or give its "
                     "full path)"},
    {"dotnet_assemblies", "a .NET assembly registers for the machine, which needs an administrator (keep the "
                          "assembly beside the program that uses it)"},
};

// The folder settings a per-user package writes into.
const char* const folder_settings[] = {"destination_folder", "user_destination_folder", "backup_folder",
                                       "uninstaller_path", "ini_file_path"};

void check_settings(Reader* r) {
  const SettingsRecord& s = r->model->settings;
  if (s.shortcuts_for_all_users != 0)
    fail("/settings/shortcuts_for_all_users", "the all-users folders need an administrator (leave it off: the "
                                              "shortcuts go to the user's own Start menu and desktop)");
  for (const char* name : folder_settings) {
    if (!r->explicit_settings.count(name)) continue;
    const SettingField* f = find_setting_field(name);
    check_folder(std::string(reinterpret_cast<const char*>(&s) + f->offset), std::string("/settings/") + name);
  }
}

}  // namespace

void check_per_user(Reader* r, const json& j) {
  if (!is_per_user_package(*r->model)) return;
  check_settings(r);
  if (!r->model->blocks[registry_block].empty() && !(j.contains("lists") && j["lists"].contains("registry")))
    check_raw_registry(r->model->blocks[registry_block], "/blocks/registry_block");
  if (!j.contains("lists") || !j["lists"].is_object()) return;
  const json& lists = j["lists"];
  if (lists.contains("file_list")) check_file_list(lists["file_list"], "/lists/file_list");
  if (lists.contains("registry")) {
    const json& rows = lists["registry"];
    if (rows.is_string()) check_raw_registry(rows.get<std::string>(), "/lists/registry");
    else check_rows(rows, "/lists/registry", check_registry_row);
  }
  for (const RefusedList& list : refused_lists)
    if (lists.contains(list.name) && is_filled(lists[list.name]))
      fail(first_row_path(lists[list.name], std::string("/lists/") + list.name), list.reason);
}

}  // namespace description
