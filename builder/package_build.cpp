#include "builder/package_build.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "builder/cabinet_files.h"
#include "builder/source_date.h"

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
  dos_date_time(package_file_time(st.st_mtime), &file->date, &file->time);
  file->attributes = static_cast<uint16_t>(0x20 | ((st.st_mode & 0222) ? 0 : 0x01));  // archive, read-only
  return 1;
}

Resource package_resource(const std::string& type, std::vector<uint8_t> data) {
  return Resource{resource_string(type), resource_id(package_resource_name), package_resource_language, 0,
                  std::move(data)};
}

}  // namespace

std::string payload_piece_name(size_t number) { return payload_piece_prefix + std::to_string(number); }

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

namespace {

// The payload's files: the folder's, then the entries the description gives.
int payload_files(const PayloadOptions& payload, std::vector<CabinetFile>* files, std::string* error) {
  files->clear();
  if (!payload.folder.empty() && !collect_payload(payload.folder, files, error)) return 0;
  for (const PayloadEntry& entry : payload.entries) {
    files->push_back(CabinetFile{entry.name, entry.data, entry.date, entry.time, entry.attributes});
    clamp_dos_date_time(&files->back().date, &files->back().time);
  }
  return 1;
}

// "pendrel1.cab" → "pendrel" and ".cab": the names of a set's cabinets.
CabinetSetNames set_names(const PackageModel& model) {
  CabinetSetNames names;
  if (!model.payload.names_defaulted) {
    auto it = model.lists.find("cabinet_names");
    if (it != model.lists.end()) names.names = it->second;
  }
  std::string stem = model.payload.cabinet_name, suffix;
  size_t dot = stem.rfind('.');
  if (dot != std::string::npos) suffix = stem.substr(dot), stem.resize(dot);
  while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
  names.prefix = stem;
  names.suffix = suffix;
  return names;
}

// The files of volume_file_lists taken from the payload, one folder per
// volume ("volume1/...", empty parts skipped as the stub skips them).
int volume_side_files(const PackageModel& model, const std::vector<CabinetFile>& files, std::vector<SideFile>* out,
                      std::string* error) {
  auto slot = model.slots.find("volume_file_lists");
  std::string list = slot == model.slots.end() ? "" : slot->second;
  size_t volume = 0;
  for (size_t at = 0; at <= list.size();) {
    size_t bar = list.find('|', at);
    std::string part = list.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    at = bar == std::string::npos ? list.size() + 1 : bar + 1;
    if (part.empty()) continue;
    ++volume;
    for (size_t start = 0, semi; (semi = part.find(';', start)) != std::string::npos; start = semi + 1) {
      std::string name = part.substr(start, semi - start);
      std::string stored = !name.empty() && name[0] == '\\' ? name.substr(1) : name;
      const CabinetFile* found = nullptr;
      for (const CabinetFile& f : files)
        if (f.name == stored) found = &f;
      if (found == nullptr) return *error = "volume_file_lists names " + name + ", which the payload does not hold", 0;
      std::string path = "volume" + std::to_string(volume) + "/" + stored;
      for (char& c : path)
        if (c == '\\') c = '/';
      out->push_back(SideFile{path, found->data});
    }
  }
  return 1;
}

}  // namespace

int package_resources(const PackageModel& description, std::vector<Resource>* out, std::string* error,
                      std::vector<SideFile>* side_files) {
  out->clear();
  if (side_files != nullptr) side_files->clear();
  PackageModel model = description;  // the cabinet names may follow the set made below
  std::vector<CabinetFile> files;  // the payload's, for the volume folders
  std::vector<NamedCabinet> cabinets;
  const PayloadOptions& payload = model.payload;
  if (!payload.folder.empty() || !payload.entries.empty()) {
    if (!payload_files(payload, &files, error)) return 0;
    if (payload.set_size != 0) {
      if (!write_cabinet_set(files, payload.compression, payload.set_size, set_names(model), &cabinets, error))
        return *error = "payload: " + *error, 0;
    } else {
      std::vector<uint8_t> bytes;
      if (!write_cabinet(files, payload.compression, &bytes, error)) return *error = "payload: " + *error, 0;
      cabinets.push_back(NamedCabinet{model.lists.count("cabinet_names") && !model.lists["cabinet_names"].empty()
                                          ? model.lists["cabinet_names"][0]
                                          : payload.cabinet_name,
                                      std::move(bytes)});
    }
    if (payload.names_defaulted) {
      std::vector<std::string> names;
      for (const NamedCabinet& c : cabinets) names.push_back(c.name);
      model.lists["cabinet_names"] = names;
      if (payload.count_defaulted) model.settings.cabinet_count = static_cast<int32_t>(names.size());
    }
  }

  // The setup data travels in a small cabinet of its own.
  std::vector<uint8_t> data = model.use_raw_setup_data ? model.raw_setup_data : setup_data_bytes(model);
  CabinetFile setup{setup_data_file_name, data, 0, 0, 0x20};
  dos_date_time(0, &setup.date, &setup.time);  // fixed: the output must not depend on the clock
  std::vector<uint8_t> cabinet;
  if (!write_cabinet({setup}, "mszip", &cabinet, error)) return *error = "setup data cabinet: " + *error, 0;
  out->push_back(package_resource(setup_data_resource, cabinet));

  if (!payload.pieces.empty()) {
    for (const RawPiece& raw : payload.pieces)
      out->push_back(package_resource(payload_piece_name(raw.number), raw.data));
  } else if (payload.embed && !cabinets.empty()) {
    const std::vector<uint8_t>& payload_bytes = cabinets[0].data;
    size_t piece = std::max<size_t>(1, model.payload.piece_size);
    for (size_t at = 0, n = 1; at < payload_bytes.size(); at += piece, ++n) {
      size_t end = std::min(payload_bytes.size(), at + piece);
      out->push_back(package_resource(payload_piece_name(n),
                                      std::vector<uint8_t>(payload_bytes.begin() + at, payload_bytes.begin() + end)));
    }
  }
  if (side_files != nullptr) {
    if (!payload.embed)
      for (const NamedCabinet& c : cabinets) side_files->push_back(SideFile{c.name, c.data});
    if (payload.volume_folders && !volume_side_files(model, files, side_files, error)) return 0;
  }

  for (const ExtraResource& extra : model.resources) {
    std::vector<uint8_t> bytes = extra.data;
    if (!extra.cabinet_files.empty()) {
      std::vector<CabinetFile> extra_files;
      for (const std::string& path : extra.cabinet_files) {
        CabinetFile file;
        if (!file_entry(path, fs::path(path).filename().string(), &file, error)) return 0;
        extra_files.push_back(std::move(file));
      }
      if (!write_cabinet(extra_files, model.payload.compression, &bytes, error)) return *error = extra.type + ": " + *error, 0;
    }
    out->push_back(package_resource(extra.type, bytes));
  }
  return 1;
}

int build_package(const PackageModel& model, const std::vector<uint8_t>& stub, std::vector<uint8_t>* out,
                  std::string* error, std::vector<SideFile>* side_files) {
  std::vector<Resource> resources, added;
  if (!read_pe_resources(stub, &resources, error)) return *error = "stub: " + *error, 0;
  // Pieces left over from an earlier packing of the same file must not survive.
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [](const Resource& r) {
                                   std::string type = resource_name_text(r.type);
                                   return !r.type.text.empty() && type.rfind(package_resource_prefix, 0) == 0;
                                 }),
                  resources.end());
  if (!package_resources(model, &added, error, side_files)) return 0;
  merge_resources(&resources, added);
  std::vector<uint8_t> program = stub;
  clamp_pe_time_stamp(&program);
  if (!write_pe_resources(program, resources, out, error)) return *error = "stub: " + *error, 0;
  return 1;
}
