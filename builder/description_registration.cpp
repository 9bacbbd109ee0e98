#include "builder/description_registration.h"

#include <filesystem>

#include "builder/description_blocks.h"
#include "builder/description_checks.h"
#include "builder/description_rows.h"
#include "builder/description_settings.h"
#include "builder/per_user_rules.h"

namespace description {

const char* const uninstall_key_parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

const char* registration_root(const PackageModel& model) {
  return is_per_user_package(model) ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

namespace {

// The uncompressed size of the payload: its folder's files and the entries
// the description adds.
uint64_t payload_bytes(const PackageModel& m) {
  uint64_t total = 0;
  std::error_code ec;
  if (!m.payload.folder.empty())
    for (auto it = std::filesystem::recursive_directory_iterator(m.payload.folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) total += it->file_size(ec);
  for (const CabFile& e : m.payload.entries) total += e.size();
  return total;
}

// A text of the entry: the field when given, else `fallback` (a slot of the
// string table, whose own path `fallback_path` names); no ';' or '|', which
// separate the registry list's fields.
std::string entry_text(Reader* r, const json& reg, const char* key, const std::string& path, const char* slot) {
  std::string where = join(path, key), text;
  if (reg.contains(key)) {
    text = ansi(r, reg[key], where);
  } else if (slot != nullptr && r->model->slots.count(slot)) {
    text = r->model->slots[slot];
    where = std::string("/strings/") + slot;
  }
  if (text.find_first_of(";|") != std::string::npos)
    fail(where, "contains ';' or '|', which separate the registry list's fields" +
                    std::string(reg.contains(key) ? "" : std::string(" (give ") + join(path, key) + ")"));
  return text;
}

}  // namespace

void read_registration(Reader* r, const json& u, const std::string& path) {
  PackageModel* m = r->model;
  const std::string rp = join(path, "registration");
  json reg = json::object();
  if (u.contains("registration")) {
    if (u["registration"].is_boolean()) {
      if (!u["registration"].get<bool>()) return;
    } else {
      reg = expect_object(u["registration"], rp);
    }
  } else if (!m->carries_own_uninstaller) {
    return;  // an uninstaller of the author's own registers itself unless asked
  }
  check_keys(reg, rp, {"key_name", "display_name", "display_version", "publisher", "help_link", "display_icon"});
  if (m->settings.create_uninstaller == 0) fail(rp, "the entry needs the uninstaller: create_uninstaller is 0");
  const std::string program = m->settings.uninstaller_path;
  if (program.empty()) fail(join(path, "path"), "the Add/Remove Programs entry needs the uninstaller's path");
  if (program.find_first_of(";|") != std::string::npos)
    fail(join(path, "path"), "contains ';' or '|', which separate the registry list's fields (the entry names the path)");

  const std::string display = entry_text(r, reg, "display_name", rp, "product_name");
  if (display.empty()) fail(join(rp, "display_name"), "give the name Windows lists (or /strings/product_name)");
  std::string key_name = reg.contains("key_name") ? entry_text(r, reg, "key_name", rp, nullptr) : display;
  const std::string kp = reg.contains("key_name") ? join(rp, "key_name") : join(rp, "display_name");
  if (key_name.empty() || key_name.find('\\') != std::string::npos || key_name.size() > 255)
    fail(kp, "the entry's key name has 1-255 characters and no '\\' (give key_name)");
  const std::string version = entry_text(r, reg, "display_version", rp, "product_version");
  const std::string publisher = entry_text(r, reg, "publisher", rp, "company_name");
  const std::string help = entry_text(r, reg, "help_link", rp, "web_address");
  std::string icon = entry_text(r, reg, "display_icon", rp, nullptr);
  if (icon.empty()) icon = program;
  else check_folder_tokens(r, icon, join(rp, "display_icon"), token_use_general, unknown_token_fails);

  const bool view64 = m->settings.is_64bit_package != 0;
  const std::string key = std::string(registration_root(*m)) + "\\" + uninstall_key_parent + "\\" + key_name;
  const uint64_t kilobytes = (payload_bytes(*m) + 1023) / 1024;
  struct Value {
    const char* name;
    std::string data;
    const char* type;
  };
  const Value values[] = {
      {"DisplayName", display, "String"},
      {"DisplayVersion", version, "String"},
      {"Publisher", publisher, "String"},
      {"InstallLocation", "<InstallFolder>", "String"},
      {"UninstallString", "\"" + program + "\"", "String"},
      {"QuietUninstallString", "\"" + program + "\" /S", "String"},
      {"DisplayIcon", icon, "String"},
      {"EstimatedSize", std::to_string(std::min<uint64_t>(kilobytes, 0xFFFFFFFFu)), "DWORD"},
      {"NoModify", "1", "DWORD"},
      {"NoRepair", "1", "DWORD"},
      {"URLInfoAbout", help, "String"},
      {"HelpLink", help, "String"},
  };
  std::string rows;
  for (const Value& v : values)
    if (!v.data.empty()) rows += key + ";" + v.name + ";" + v.data + ";" + v.type + ";" + (view64 ? "Y" : "N") + "|";
  std::string& block = m->blocks[registry_block];
  if (!block.empty() && block.back() == '\0') block.pop_back();
  if (block.find(key + ";") != std::string::npos)
    warn(r, "/lists/registry", "rows of " + key + " are also written by " + rp + " (leave them out)");
  block += rows + '\0';

  // The builder's own uninstaller learns the product's name from its
  // settings block.
  if (m->carries_own_uninstaller && m->blocks[uninstaller_data_block].empty())
    m->blocks[uninstaller_data_block] = plain_uninstaller_settings_block(display);

  // An earlier installation is found where its entry says it is.
  std::string& search = m->slots["previous_install_search"];
  if (search.empty()) {
    search = "0;" + key + ";InstallLocation;0" + (view64 ? ";Y" : "") + "|";
    default_count(r, "use_previous_folder", 1);
  }
}

}  // namespace description
