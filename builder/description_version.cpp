#include "builder/description_version.h"

namespace description {

namespace {

// A text of the version resource: UTF-8 as the description gives it (the
// resource holds UTF-16, so the package's code page does not limit it).
std::string utf8_text(const json& j, const std::string& path) {
  if (!j.is_string()) fail(path, "expected a string");
  std::string text = j.get<std::string>();
  if (text.find('\0') != std::string::npos) fail(path, "contains a NUL");
  if (text.size() > 1000) fail(path, "a version text holds at most 1000 bytes");
  return text;
}

// The first run of a version ("Version 2.1 beta" gives 2.1) in a text
// that is not one as a whole.
bool version_inside(const std::string& text, uint16_t numbers[4]) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9' || (at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9')) continue;
    size_t end = text.find_first_not_of("0123456789.", at);
    std::string run = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!run.empty() && run.back() == '.') run.pop_back();
    if (parse_version_numbers(run, numbers)) return true;
  }
  return false;
}

}  // namespace

void read_version_info(Reader* r, const json& j) {
  const std::string path = "/version_info";
  json info = json::object();
  if (j.contains("version_info")) info = expect_object(j["version_info"], path);
  check_keys(info, path, {"product_name", "product_version", "file_version", "company_name", "copyright",
                          "file_description", "original_filename"});
  const json strings = j.contains("strings") && j["strings"].is_object() ? j["strings"] : json::object();
  // A field, else the string-table slot it defaults to; `from` says which.
  auto text = [&](const char* key, const char* slot, std::string* from) {
    *from = join(path, key);
    if (info.contains(key)) return utf8_text(info[key], *from);
    if (slot == nullptr || !strings.contains(slot) || !strings[slot].is_string()) return std::string();
    *from = std::string("/strings/") + slot;
    return utf8_text(strings[slot], *from);
  };
  std::string from;
  VersionInfo& v = r->model->version_info;
  v = VersionInfo{};
  const std::string product = text("product_name", "product_name", &from);
  const std::string product_version = text("product_version", "product_version", &from);
  const std::string product_from = from;
  std::string file_version = text("file_version", nullptr, &from);
  const std::string file_from = from;
  if (!product_version.empty() && !parse_version_numbers(product_version, v.product_version)) {
    if (info.contains("product_version"))
      fail(product_from, "expected a version of one to four numbers 0-65535 separated by '.' (\"1.2.3\")");
    if (!version_inside(product_version, v.product_version))
      warn(r, product_from, "holds no version number: the version resource's numbers are 0.0.0.0 (give /version_info/product_version)");
  }
  if (file_version.empty()) {
    std::copy(v.product_version, v.product_version + 4, v.file_version);
    file_version = product_version;
  } else if (!parse_version_numbers(file_version, v.file_version)) {
    fail(file_from, "expected a version of one to four numbers 0-65535 separated by '.' (\"1.2.3.4\")");
  }
  std::string company = text("company_name", "company_name", &from);
  std::string copyright = text("copyright", "legal_notice", &from);
  std::string description = text("file_description", nullptr, &from);
  if (description.empty() && !product.empty()) description = product + " Setup";
  std::string original = text("original_filename", nullptr, &from);
  r->model->original_filename_given = info.contains("original_filename");
  const std::pair<const char*, std::string> fields[] = {
      {"CompanyName", company},   {"FileDescription", description}, {"FileVersion", file_version},
      {"LegalCopyright", copyright}, {"OriginalFilename", original}, {"ProductName", product},
      {"ProductVersion", product_version},
  };
  for (const auto& f : fields)
    if (!f.second.empty()) v.strings.emplace_back(f.first, f.second);
}

}  // namespace description
