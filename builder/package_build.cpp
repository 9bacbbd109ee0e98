#include "builder/package_build.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "builder/cabinet_files.h"

namespace fs = std::filesystem;

namespace {

int read_file(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? 0 : 1;
}

int file_entry(const fs::path& path, const std::string& stored, CabinetFile* file, std::string* error) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !read_file(path, &file->data)) return *error = "cannot read " + path.string(), 0;
  file->name = stored;
  dos_date_time(st.st_mtime, &file->date, &file->time);
  file->attributes = static_cast<uint16_t>(0x20 | ((st.st_mode & 0222) ? 0 : 0x01));  // archive, read-only
  return 1;
}

Resource package_resource(const std::string& type, std::vector<uint8_t> data) {
  return Resource{resource_string(type), resource_id(package_resource_name), package_resource_language, 0,
                  std::move(data)};
}

}  // namespace

int collect_payload(const std::string& folder, std::vector<CabinetFile>* files, std::string* error) {
  files->clear();
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string stored = fs::relative(it->path(), folder).generic_string();
    std::replace(stored.begin(), stored.end(), '/', '\\');
    found.emplace_back(stored, it->path());
  }
  if (ec) return *error = "cannot list payload folder " + folder + ": " + ec.message(), 0;
  std::sort(found.begin(), found.end());
  for (const auto& [stored, path] : found) {
    CabinetFile file;
    if (!file_entry(path, stored, &file, error)) return 0;
    files->push_back(std::move(file));
  }
  return 1;
}

int package_resources(const PackageModel& model, std::vector<Resource>* out, std::string* error) {
  out->clear();
  // The setup data travels in a small cabinet of its own.
  std::vector<uint8_t> data = model.use_raw_setup_data ? model.raw_setup_data : setup_data_bytes(model);
  CabinetFile setup{setup_data_file_name, data, 0, 0, 0x20};
  dos_date_time(0, &setup.date, &setup.time);  // fixed: the output must not depend on the clock
  std::vector<uint8_t> cabinet;
  if (!write_cabinet({setup}, "mszip", &cabinet, error)) return *error = "setup data cabinet: " + *error, 0;
  out->push_back(package_resource("IDR_EXEDATA", cabinet));

  if (!model.payload.folder.empty()) {
    std::vector<CabinetFile> files;
    if (!collect_payload(model.payload.folder, &files, error)) return 0;
    std::vector<uint8_t> payload;
    if (!write_cabinet(files, model.payload.compression, &payload, error)) return *error = "payload: " + *error, 0;
    size_t piece = std::max<size_t>(1, model.payload.piece_size);
    for (size_t at = 0, n = 1; at < payload.size(); at += piece, ++n) {
      size_t end = std::min(payload.size(), at + piece);
      out->push_back(package_resource("IDR_CAB" + std::to_string(n),
                                      std::vector<uint8_t>(payload.begin() + at, payload.begin() + end)));
    }
  }

  for (const ExtraResource& extra : model.resources) {
    std::vector<uint8_t> bytes = extra.data;
    if (!extra.cabinet_files.empty()) {
      std::vector<CabinetFile> files;
      for (const std::string& path : extra.cabinet_files) {
        CabinetFile file;
        if (!file_entry(path, fs::path(path).filename().string(), &file, error)) return 0;
        files.push_back(std::move(file));
      }
      if (!write_cabinet(files, model.payload.compression, &bytes, error)) return *error = extra.type + ": " + *error, 0;
    }
    out->push_back(package_resource(extra.type, bytes));
  }
  return 1;
}

int build_package(const PackageModel& model, const std::vector<uint8_t>& stub, std::vector<uint8_t>* out,
                  std::string* error) {
  std::vector<Resource> resources, added;
  if (!read_pe_resources(stub, &resources, error)) return *error = "stub: " + *error, 0;
  // Pieces left over from an earlier packing of the same file must not survive.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [](const Resource& r) {
                                   std::string type = resource_name_text(r.type);
                                   return !r.type.text.empty() && type.rfind("IDR_", 0) == 0;
                                 }),
                  resources.end());
  if (!package_resources(model, &added, error)) return 0;
  merge_resources(&resources, added);
  if (!write_pe_resources(stub, resources, out, error)) return *error = "stub: " + *error, 0;
  return 1;
}
