#include "builder/description_checks.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "base/setting_values.h"
#include "base/text_case.h"
#include "builder/per_user_rules.h"
#include "builder/text_conversion.h"

namespace description {

namespace {

// "C:\Program Files (x86)\": the default install folder is this + the
// product name.
constexpr size_t program_files_reserve = 23;

// A name as the stub compares names: without regard to (ASCII) case.
std::string folded(const std::string& name) {
  // Payload names and row sources both pass through here before they are compared, so
  // "Bin\App.EXE" and "bin\app.exe" count as one file.
  std::string out = name;
  for (char& c : out) c = fold_ascii_case(c);
  return out;
}

// The payload file a row's source names: the source without one leading
// '\', as the install loop joins it to the extraction folder.
bool in_payload(const std::unordered_set<std::string>& names, const std::string& source) {
  // A second '\' stays: "\app.exe" looks up "app.exe", but "\\app.exe" looks up "\app.exe".
  return names.count(folded(!source.empty() && source[0] == '\\' ? source.substr(1) : source)) != 0;
}

// Raw payload pieces end the check early, because they come as bytes with no file names to
// compare. Otherwise a folder or single entries count as a payload, and every row's source must be
// among their names.
void check_file_sources(Reader* r) {
  const PackageModel& m = *r->model;
  if (r->file_rows.empty() || !m.payload.pieces.empty()) return;
  const bool has_payload = !m.payload.folder.empty() || !m.payload.entries.empty();
  // Without a payload the rows pass only if the description itself sets payload_source, and to
  // something other than payload_in_resources. A default value does not count.
  if (!has_payload) {
    // Files the package takes from elsewhere (cabinets or files beside the
    // program) are the author's to provide.
    if (r->explicit_settings.count("payload_source") && m.settings.payload_source != payload_in_resources) return;
    fail(r->file_rows[0].path, "the file list names files, but the description has no payload (give /payload/folder)");
  }
  std::unordered_set<std::string> names;
  for (const std::string& name : payload_names(m.payload)) names.insert(folded(name));
  for (const FileRowSource& row : r->file_rows)
    if (!in_payload(names, row.source))
      fail(join(row.path, "source"), "\"" + row.source + "\" is not a file of the payload");
}

void check_page_count(Reader* r, const json& j) {
  if (!j.contains("pages") || !r->explicit_settings.count("page_count")) return;
  const int32_t count = r->model->settings.page_count;
  // A test may mean a wrong count: the package is built, and the author told.
  if (count != static_cast<int32_t>(j["pages"].size()))
    warn(r, "/settings/page_count", "page_count " + std::to_string(count) + " does not match the " +
                                     std::to_string(j["pages"].size()) + " pages given (leave it out: it follows /pages)");
}

// An absent slot and an empty one both mean no INI entries. The path is a char array, so a NUL in
// its first place means it is not set.
void check_ini_entries(Reader* r) {
  auto it = r->model->slots.find("ini_entries");
  if (it == r->model->slots.end() || it->second.empty()) return;
  if (r->model->settings.ini_file_path[0] == '\0')
    fail("/lists/ini_entries", "INI entries need the file they go into: set /settings/ini_file_path");
}

void check_product_name(Reader* r) {
  auto it = r->model->slots.find("product_name");
  if (it == r->model->slots.end()) return;
  // With no destination folder set, the product name itself becomes one folder of the install
  // path, so a '\' in it is refused. With one set, '\' is allowed. The limit is 259 - 23 = 236
  // bytes either way.
  const bool default_folder = r->model->settings.destination_folder[0] == '\0';
  check_file_name(r, it->second, "/strings/product_name", path_limit - program_files_reserve, !default_folder);
}

// The group folder holds every group shortcut: the group name, a '\' and
// the shortcut's name with ".lnk" must fit below the Programs folder.
void check_group_name(Reader* r, const json& j) {
  auto it = r->model->slots.find("program_group_name");
  if (it == r->model->slots.end()) return;
  // 259 - 100 leaves 159 characters below the Programs folder, and the group name alone may take
  // 159 - 6 = 153 of them.
  const size_t room = path_limit - shell_folder_reserve;
  check_file_name(r, it->second, "/strings/program_group_name", room - shortcut_name_limit_reserve, true);
  if (!j.contains("lists") || !j["lists"].contains("group_shortcuts")) return;
  const json& rows = j["lists"]["group_shortcuts"];
  // With a group name of 100 bytes, a shortcut name of 54 gives 100 + 1 + 54 + 4 = 159 and passes,
  // while 55 fails. Lists that are not arrays and rows without a string name are passed over here.
  for (size_t i = 0; rows.is_array() && i < rows.size(); ++i)
    if (rows[i].is_object() && rows[i].contains("name") && rows[i]["name"].is_string() &&
        it->second.size() + 1 + rows[i]["name"].get<std::string>().size() + 4 > room)
      fail(join(join("/lists/group_shortcuts", i), "name"),
           "the group folder, this name and \".lnk\" take more than " + std::to_string(room) +
               " characters below the Programs folder (shorten the group name or this name)");
}

// The folder settings the stub expands.
void check_folder_settings(Reader* r) {
  struct FolderSetting {
    const char* name;
    FolderTokenUse use;
  };
  // A name added here must be known to find_setting_field and belong to NUL-ended text inside the
  // settings, since the loop reads it straight from the field's offset.
  static const FolderSetting settings[] = {
      {"destination_folder", token_use_install}, {"user_destination_folder", token_use_install},
      {"backup_folder", token_use_backup},       {"uninstaller_path", token_use_general},
      {"ini_file_path", token_use_general},      {"finish_document", token_use_general},
  };
  for (const FolderSetting& s : settings) {
    if (!r->explicit_settings.count(s.name)) continue;
    const SettingField* f = find_setting_field(s.name);
    const char* text = reinterpret_cast<const char*>(&r->model->settings) + f->offset;
    check_folder_tokens(r, std::string(text), std::string("/settings/") + s.name, s.use, unknown_token_fails);
  }
}

}  // namespace

void check_folder_tokens(Reader* r, const std::string& text, const std::string& path, FolderTokenUse use,
                         TokenFault fault) {
  for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
    size_t close = text.find('>', open);
    if (close == std::string::npos) return;
    const size_t length = close + 1 - open;
    if (find_folder_token(text.c_str() + open, length, use) != nullptr) continue;
    std::string reason = "unknown folder token " + text.substr(open, length);
    if (find_folder_token(text.c_str() + open, length, token_use_general) != nullptr)
      reason = "folder token " + text.substr(open, length) + " is not known here";
    if (fault == unknown_token_fails) fail(path, reason + " (the author's guide, author-guide.md, lists the tokens)");
    warn(r, path, reason + ": written as it stands");
  }
}

void check_shortcut_name(Reader* r, const std::string& name, const std::string& path) {
  // 259 - 100 - 4 leaves 155 bytes for the name itself.
  check_file_name(r, name, path, path_limit - shell_folder_reserve - 4, false);  // and ".lnk"
}

void check_file_name(Reader* r, const std::string& text, const std::string& path, size_t limit, bool allow_backslash) {
  const char* refused = allow_backslash ? "/:*?\"<>|" : "\\/:*?\"<>|";
  // The code page goes into the search because in a double-byte one the second byte of a character
  // can have the value of '\'.
  size_t bad = find_ansi_character(text, r->encoding, refused);
  if (bad != std::string::npos)
    fail(path, std::string("contains '") + text[bad] + "', which Windows refuses in file and folder names");
  if (text.size() > limit)
    fail(path, "name of " + std::to_string(text.size()) + " bytes: the folders made from it hold at most " +
                   std::to_string(limit));
}

std::vector<std::string> payload_names(const PayloadOptions& payload) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!payload.folder.empty())
    for (std::filesystem::recursive_directory_iterator it(payload.folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string stored = std::filesystem::relative(it->path(), payload.folder).generic_string();
      std::replace(stored.begin(), stored.end(), '/', '\\');
      names.push_back(stored);
    }
  std::sort(names.begin(), names.end());
  for (const CabFile& e : payload.entries) names.push_back(e.name);
  return names;
}

void check_description(Reader* r, const json& j) {
  check_folder_settings(r);
  check_file_sources(r);
  check_ini_entries(r);
  check_page_count(r, j);
  check_product_name(r);
  check_group_name(r, j);
  check_per_user(r, j);
}

}  // namespace description
