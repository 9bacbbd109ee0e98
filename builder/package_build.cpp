#include "builder/package_build.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "builder/cabinet_files.h"
#include "builder/execution_level.h"
#include "builder/per_user_rules.h"
#include "builder/source_date.h"
#include "builder/cabwriter/cab_stream.h"

namespace fs = std::filesystem;

namespace {

int read_file(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? 0 : 1;
}

// A payload file's entry without its bytes: name, size, time, attributes.
int stat_entry(const fs::path& path, const std::string& stored, CabFile* entry, std::string* error) {
  struct stat st{};
  std::error_code ec;
  entry->streamed_size = fs::file_size(path, ec);  // stat's size is 32 bits on Windows
  if (ec || stat(path.string().c_str(), &st) != 0) return *error = "cannot read " + path.string(), 0;
  entry->name = stored;
  dos_date_time(package_file_time(st.st_mtime), &entry->date, &entry->time);
  entry->attributes = static_cast<uint16_t>(file_attribute_archive | ((st.st_mode & 0222) ? 0 : file_attribute_read_only));
  return 1;
}

int file_entry(const fs::path& path, const std::string& stored, CabFile* file, std::string* error) {
  if (!stat_entry(path, stored, file, error) || !read_file(path, &file->data))
    return *error = "cannot read " + path.string(), 0;
  file->streamed_size = 0;
  return 1;
}

// The regular files under the folder, sorted by stored name ("sub\app.exe").
int list_payload(const std::string& folder, std::vector<std::pair<std::string, fs::path>>* found, std::string* error) {
  found->clear();
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string stored = fs::relative(it->path(), folder).generic_string();
    std::replace(stored.begin(), stored.end(), '/', '\\');
    found->emplace_back(stored, it->path());
  }
  if (ec) return *error = "cannot list payload folder " + folder + ": " + ec.message(), 0;
  std::sort(found->begin(), found->end());
  return 1;
}

Resource package_resource(const std::string& type, std::vector<uint8_t> data) {
  return Resource{resource_string(type), resource_id(package_resource_name), package_resource_language, 0,
                  std::move(data)};
}

}  // namespace

std::string payload_piece_name(size_t number) { return payload_piece_prefix + std::to_string(number); }

int collect_payload(const std::string& folder, std::vector<CabFile>* files, std::string* error) {
  files->clear();
  std::vector<std::pair<std::string, fs::path>> found;
  if (!list_payload(folder, &found, error)) return 0;
  for (const auto& [stored, path] : found) {
    CabFile file;
    if (!file_entry(path, stored, &file, error)) return 0;
    files->push_back(std::move(file));
  }
  return 1;
}

namespace {

// The payload's files: the folder's, then the entries the description gives.
int payload_files(const PayloadOptions& payload, std::vector<CabFile>* files, std::string* error) {
  files->clear();
  if (!payload.folder.empty() && !collect_payload(payload.folder, files, error)) return 0;
  for (const CabFile& entry : payload.entries) {
    files->push_back(entry);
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

// A file of volume_file_lists: where it goes beside the program
// ("volume1/sub/a.exe") and which payload file it is.
struct VolumeFile {
  std::string path;
  size_t payload;  // index into the payload's files
};

// The files of volume_file_lists taken from the payload (of the stored
// names `stored`), one folder per volume, empty parts skipped as the stub
// skips them.
int volume_files(const PackageModel& model, const std::vector<std::string>& stored, std::vector<VolumeFile>* out,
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
      std::string wanted = !name.empty() && name[0] == '\\' ? name.substr(1) : name;
      auto found = std::find(stored.rbegin(), stored.rend(), wanted);  // the last of a name, as before
      if (found == stored.rend()) return *error = "volume_file_lists names " + name + ", which the payload does not hold", 0;
      std::string path = "volume" + std::to_string(volume) + "/" + wanted;
      for (char& c : path)
        if (c == '\\') c = '/';
      out->push_back(VolumeFile{path, size_t(stored.rend() - found) - 1});
    }
  }
  return 1;
}

int volume_side_files(const PackageModel& model, const std::vector<CabFile>& files, std::vector<SideFile>* out,
                      std::string* error) {
  std::vector<std::string> stored;
  for (const CabFile& f : files) stored.push_back(f.name);
  std::vector<VolumeFile> volumes;
  if (!volume_files(model, stored, &volumes, error)) return 0;
  for (const VolumeFile& v : volumes) out->push_back(SideFile{v.path, files[v.payload].data});
  return 1;
}

// The file name of a payload that is one cabinet.
std::string single_cabinet_name(const PackageModel& model) {
  auto names = model.lists.find("cabinet_names");
  return names != model.lists.end() && !names->second.empty() ? names->second[0] : model.payload.cabinet_name;
}

// The cabinet names (and count) that follow the cabinets made, unless the
// description gives them.
void name_cabinets(const std::vector<std::string>& names, PackageModel* model) {
  if (!model->payload.names_defaulted) return;
  model->lists["cabinet_names"] = names;
  if (model->payload.count_defaulted) model->settings.cabinet_count = static_cast<int32_t>(names.size());
}

}  // namespace

int package_resources(const PackageModel& description, std::vector<Resource>* out, std::string* error,
                      std::vector<SideFile>* side_files) {
  out->clear();
  if (side_files != nullptr) side_files->clear();
  PackageModel model = description;  // the cabinet names may follow the set made below
  std::vector<CabFile> files;  // the payload's, for the volume folders
  std::vector<NamedCabinet> cabinets;
  // Our uninstaller of a per-user package asks for no elevation either (an
  // author's own program is carried as given).
  std::string& uninstaller = model.blocks[uninstaller_program_block];
  if (model.carries_own_uninstaller && is_per_user_package(model) && !uninstaller.empty()) {
    std::vector<uint8_t> program(uninstaller.begin(), uninstaller.end());
    if (!set_program_execution_level(&program, execution_level_per_user, error))
      return *error = "uninstaller: " + *error, 0;
    uninstaller.assign(program.begin(), program.end());
  }
  const PayloadOptions& payload = model.payload;
  if (!payload.folder.empty() || !payload.entries.empty()) {
    if (!payload_files(payload, &files, error)) return 0;
    if (payload.set_size != 0) {
      if (!write_cabinet_set(files, payload.compression, payload.set_size, set_names(model), &cabinets, error))
        return *error = "payload: " + *error, 0;
    } else {
      std::vector<uint8_t> bytes;
      if (!write_cabinet(files, payload.compression, &bytes, error)) return *error = "payload: " + *error, 0;
      cabinets.push_back(NamedCabinet{single_cabinet_name(model), std::move(bytes)});
    }
    std::vector<std::string> names;
    for (const NamedCabinet& c : cabinets) names.push_back(c.name);
    name_cabinets(names, &model);
  }

  // The setup data travels in a small cabinet of its own.
  std::vector<uint8_t> data = model.use_raw_setup_data ? model.raw_setup_data : setup_data_bytes(model);
  CabFile setup{setup_data_file_name, data, 0, 0, 0x20};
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
      std::vector<CabFile> extra_files;
      for (const std::string& path : extra.cabinet_files) {
        CabFile file;
        if (!file_entry(path, fs::path(path).filename().string(), &file, error)) return 0;
        extra_files.push_back(std::move(file));
      }
      if (!write_cabinet(extra_files, model.payload.compression, &bytes, error)) return *error = extra.type + ": " + *error, 0;
    }
    out->push_back(package_resource(extra.type, bytes));
  }
  return 1;
}

namespace {

// The package's version resource in place of the stub's: the product's
// strings, the package's file name, and the stub's version as
// "PendrelVersion" (what a support question needs to know).
void set_package_version(const PackageModel& model, std::vector<Resource>* resources) {
  VersionInfo info = model.version_info;
  if (!model.original_filename_given && !model.output.empty())
    info.strings.emplace_back("OriginalFilename", fs::path(model.output).filename().string());
  uint16_t language = version_resource_language;
  for (auto it = resources->begin(); it != resources->end();) {
    if (!it->type.text.empty() || it->type.id != version_resource_type) {
      ++it;
      continue;
    }
    VersionInfo stub;
    std::string ignored;
    // A stub that is itself a package keeps the version of its own stub.
    if (read_version_resource(it->data.data(), it->data.size(), &stub, &ignored) && !version_string(info, "PendrelVersion")) {
      const std::string* version = version_string(stub, "PendrelVersion");
      if (version == nullptr) version = version_string(stub, "FileVersion");
      if (version != nullptr) info.strings.emplace_back("PendrelVersion", *version);
    }
    language = it->language;
    it = resources->erase(it);
  }
  resources->push_back(Resource{resource_id(version_resource_type), resource_id(version_resource_name), language, 0,
                                version_resource_bytes(info)});
}

// The stub's own resources, without the package resources of an earlier
// packing of the same file (they must not survive), merged with `added`; a
// per-user package's manifest asks for no elevation; and the package's
// version resource.
int stub_resources(const PackageModel& model, const std::vector<uint8_t>& stub, const std::vector<Resource>& added,
                   std::vector<Resource>* resources, std::string* error) {
  if (!read_pe_resources(stub, resources, error)) return *error = "stub: " + *error, 0;
  if (is_per_user_package(model)) {
    if (!set_manifest_execution_level(resources, execution_level_per_user, error)) return 0;
  } else if (!manifest_execution_level(*resources).empty() &&
             !set_manifest_execution_level(resources, execution_level_per_machine, error)) {
    return 0;  // (a stub without a manifest, a test host, is taken as it is)
  }
  set_package_version(model, resources);
  resources->erase(std::remove_if(resources->begin(), resources->end(),
                                  [](const Resource& r) {
                                    std::string type = resource_name_text(r.type);
                                    return !r.type.text.empty() && type.rfind(package_resource_prefix, 0) == 0;
                                  }),
                   resources->end());
  merge_resources(resources, added);
  return 1;
}

}  // namespace

int build_package(const PackageModel& model, const std::vector<uint8_t>& stub, std::vector<uint8_t>* out,
                  std::string* error, std::vector<SideFile>* side_files) {
  std::vector<Resource> resources, added;
  if (!package_resources(model, &added, error, side_files)) return 0;
  if (!stub_resources(model, stub, added, &resources, error)) return 0;
  std::vector<uint8_t> program = stub;
  clamp_pe_time_stamp(&program);
  if (!write_pe_resources(program, resources, out, error)) return *error = "stub: " + *error, 0;
  return 1;
}

// ---- Packing straight into the output file ----------------------------------

namespace {

std::string temp_name(const std::string& path) { return path + ".tmp" + std::to_string(getpid()); }

// Renames the finished temporary file over the target.
int commit_file(const std::string& temp, const std::string& path, std::string* error) {
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (!ec) return 1;
  std::remove(temp.c_str());
  return *error = "cannot write " + path + ": " + ec.message(), 0;
}

// The payload as entries whose bytes are read when compressed: the folder's
// files (by path), then the description's entries (held in the model).
struct StreamPayload {
  std::vector<CabFile> entries;               // without their bytes
  std::vector<fs::path> paths;                // empty for a held entry
  std::vector<const CabFile*> held;
};

int stream_payload(const PayloadOptions& payload, StreamPayload* out, std::string* error) {
  if (!payload.folder.empty()) {
    std::vector<std::pair<std::string, fs::path>> found;
    if (!list_payload(payload.folder, &found, error)) return 0;
    for (const auto& [stored, path] : found) {
      CabFile entry;
      if (!stat_entry(path, stored, &entry, error)) return 0;
      out->entries.push_back(entry);
      out->paths.push_back(path);
      out->held.push_back(nullptr);
    }
  }
  for (const CabFile& e : payload.entries) {
    CabFile entry;
    entry.name = e.name;
    entry.streamed_size = e.data.size();
    entry.date = e.date;
    entry.time = e.time;
    entry.attributes = e.attributes;
    out->entries.push_back(entry);
    out->paths.emplace_back();
    out->held.push_back(&e);
  }
  return 1;
}

// Folders of about `folder_size` uncompressed bytes each, closed after the
// file that reaches the size (or before one that would pass what a folder
// addresses), so that they can be compressed side by side.
std::vector<CabFolder> slice_folders(const CabFolder& settings, uint64_t folder_size, std::vector<CabFile>* entries) {
  uint16_t folder = 0;
  uint64_t in_folder = 0;
  for (CabFile& e : *entries) {
    if (in_folder > 0 && (in_folder >= folder_size || in_folder + e.size() > cabinet_max_folder_size) &&
        folder + 1u < cabinet_max_folders)
      ++folder, in_folder = 0;
    e.folder = folder;
    in_folder += e.size();
  }
  return std::vector<CabFolder>(size_t(folder) + 1, settings);
}

int read_entry(const StreamPayload& payload, size_t index, uint64_t offset, uint8_t* buffer, size_t count) {
  if (const CabFile* held = payload.held[index]) {
    if (offset + count > held->data.size()) return 0;
    std::copy(held->data.begin() + long(offset), held->data.begin() + long(offset + count), buffer);
    return 1;
  }
  std::FILE* f = std::fopen(payload.paths[index].string().c_str(), "rb");
  if (f == nullptr) return 0;
  int ok = seek_to(f, offset) && std::fread(buffer, 1, count, f) == count;
  std::fclose(f);
  return ok;
}

// The largest cabinet a package can use where it is: inside the program,
// or beside it as one file, and what to do instead.
uint64_t cabinet_limit(bool embed) { return embed ? max_embedded_cabinet : max_reader_cabinet; }

std::string too_large(bool embed, const std::string& what) {
  return "payload: the cabinet " + what + " the " + std::to_string(cabinet_limit(embed)) +
         (embed ? " bytes a 32-bit setup program can carry inside itself (it maps its whole file); put the "
                  "cabinet beside the program with \"payload\": {\"embed\": false}"
                : " bytes the setup program's cabinet reader addresses in one file; make a cabinet set with "
                  "\"payload\": {\"embed\": false, \"set_size\": ...}");
}

// The payload as one cabinet in the file at `path`, or (with set_size) as a
// set of cabinets beside it, each named with `temp_suffix` added; *names
// the cabinets' names, *size the single cabinet's bytes.
int write_payload_cabinets(const PackageModel& model, const PackOptions& options, StreamPayload& payload,
                           const std::string& path, const std::string& temp_suffix, std::vector<std::string>* names,
                           uint64_t* size, std::string* error) {
  CabFolder settings;
  if (!folder_options(model.payload.compression, &settings, error)) return 0;
  std::vector<CabFolder> folders = slice_folders(settings, std::max<uint64_t>(1, options.folder_size), &payload.entries);
  uint32_t set_id = cabinet_set_id_start;
  uint64_t total = 0;
  for (const CabFile& e : payload.entries) set_id = cabinet_set_id_step(set_id, e.name, e.size()), total += e.size();
  const bool set = model.payload.set_size != 0;
  // Stored data makes a cabinet at least as large as the files: refused
  // before anything is read. Compressed sizes are known only as they come,
  // so other cabinets are refused as soon as they pass the limit.
  if (!set && settings.method == cab_method_stored && total > cabinet_limit(model.payload.embed))
    return *error = too_large(model.payload.embed, "would hold " + std::to_string(total) + " bytes stored, more than"), 0;
  std::string unreadable;  // a file that went away or shrank since it was listed
  auto read = [&](size_t index, uint64_t offset, uint8_t* buffer, size_t count) {
    if (read_entry(payload, index, offset, buffer, count)) return 1;
    unreadable = payload.paths[index].string();
    return 0;
  };
  auto progress = [&](uint64_t done) { options.progress(done, total); };
  int ok;
  if (set) {
    CabOptions cab;
    const CabinetSetNames set_naming = set_names(model);
    cab.set_id = static_cast<uint16_t>(set_id);
    cab.split_size = model.payload.set_size;
    cab.names = set_naming.names;
    cab.name_prefix = set_naming.prefix;
    cab.name_suffix = set_naming.suffix;
    cab.threads = options.threads;
    if (options.progress) cab.progress = progress;
    ok = cab_write_set_files(folders, payload.entries, read, cab, fs::path(path).parent_path().string(), temp_suffix,
                             names, error);
  } else {
    StreamOptions stream;
    stream.set_id = static_cast<uint16_t>(set_id);
    stream.threads = options.threads;
    stream.max_size = cabinet_limit(model.payload.embed);
    if (options.progress) stream.progress = progress;
    const std::string file = path + temp_suffix;
    std::FILE* out = std::fopen(file.c_str(), "w+b");
    if (out == nullptr) return *error = "cannot write " + file, 0;
    ok = cab_write_stream(folders, payload.entries, read, stream, out, size, error);
    if (std::fclose(out) != 0 && ok > 0) ok = 0, *error = "cannot write " + file;
    if (ok <= 0) std::remove(file.c_str());
    if (ok < 0) return *error = too_large(model.payload.embed, "grew past"), 0;
    names->assign(1, single_cabinet_name(model));
  }
  if (!ok) return *error = "payload: " + (unreadable.empty() ? *error : "cannot read " + unreadable), 0;
  return 1;
}

// The program: the stub with the package's resources, the payload pieces
// read from the cabinet file as they are written.
int write_program(const PackageModel& model, const std::vector<uint8_t>& stub, const std::string& cabinet,
                  uint64_t cabinet_size, const std::string& path, std::string* error) {
  std::vector<Resource> added, resources;
  if (!package_resources(model, &added, error)) return 0;
  if (!cabinet.empty()) {
    const uint64_t piece = std::max<uint32_t>(1, model.payload.piece_size);
    for (uint64_t at = 0, n = 1; at < cabinet_size; at += piece, ++n) {
      Resource r{resource_string(payload_piece_name(n)), resource_id(package_resource_name), package_resource_language,
                 0, {}};
      r.streamed = true;
      r.stream_offset = at;
      r.stream_size = static_cast<uint32_t>(std::min(piece, cabinet_size - at));
      added.push_back(std::move(r));
    }
  }
  if (!stub_resources(model, stub, added, &resources, error)) return 0;
  std::FILE* in = cabinet.empty() ? nullptr : std::fopen(cabinet.c_str(), "rb");
  if (!cabinet.empty() && in == nullptr) return *error = "cannot read " + cabinet, 0;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  int ok = out != nullptr;
  uint32_t checksum = 0, checksum_at = 0;
  auto read = [&](uint64_t offset, uint8_t* buffer, size_t count) {
    return seek_to(in, offset) && std::fread(buffer, 1, count, in) == count;
  };
  auto sink = [&](const uint8_t* bytes, size_t count) { return std::fwrite(bytes, 1, count, out) == count; };
  std::vector<uint8_t> program = stub;
  clamp_pe_time_stamp(&program);
  if (ok && !write_pe_resources_stream(program, resources, read, sink, &checksum, &checksum_at, error)) {
    ok = 0;
    *error = "stub: " + *error;
  }
  uint8_t field[4] = {uint8_t(checksum), uint8_t(checksum >> 8), uint8_t(checksum >> 16), uint8_t(checksum >> 24)};
  if (ok && (!seek_to(out, checksum_at) || std::fwrite(field, 1, 4, out) != 4)) ok = 0, *error = "cannot write " + path;
  if (out != nullptr && std::fclose(out) != 0 && ok) ok = 0, *error = "cannot write " + path;
  if (in != nullptr) std::fclose(in);
  if (!ok) std::remove(path.c_str());
  return ok;
}

// Packages whose payload can stream: one cabinet, inside or beside the program, or a set beside it
// (raw pieces come from the description, in memory anyway).
bool streams(const PayloadOptions& payload) {
  return (!payload.folder.empty() || !payload.entries.empty()) && payload.pieces.empty();
}

// A payload file copied to `path` (through a temporary file beside it).
int copy_payload_file(const StreamPayload& payload, size_t index, const std::string& path, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (const CabFile* held = payload.held[index]) return write_output_file(path, held->data, error);
  const std::string temp = temp_name(path);
  fs::copy_file(payload.paths[index], temp, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::remove(temp.c_str()), *error = "cannot write " + path + ": " + ec.message(), 0;
  return commit_file(temp, path, error);
}

int write_side_files(const std::string& output, const std::vector<SideFile>& side_files, std::string* error) {
  for (const SideFile& side : side_files) {
    fs::path path = fs::absolute(output).parent_path() / side.path;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!write_output_file(path.string(), side.data, error)) return *error = path.string() + ": " + *error, 0;
  }
  return 1;
}

}  // namespace

int write_output_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string temp = temp_name(path);
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  int ok = out != nullptr && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  if (out != nullptr && std::fclose(out) != 0) ok = 0;
  if (!ok) {
    std::remove(temp.c_str());
    return *error = "cannot write " + path, 0;
  }
  return commit_file(temp, path, error);
}

int pack_package(const PackageModel& description, const std::vector<uint8_t>& stub, const std::string& output,
                 const PackOptions& options, std::string* error) {
  if (!streams(description.payload)) {
    std::vector<uint8_t> program;
    std::vector<SideFile> side_files;
    if (!build_package(description, stub, &program, error, &side_files)) return 0;
    return write_output_file(output, program, error) && write_side_files(output, side_files, error);
  }
  // A stub that cannot take the resources is reported before the payload's
  // compression, not after it.
  std::vector<Resource> stub_own;
  if (!read_pe_resources(stub, &stub_own, error)) return *error = "stub: " + *error, 0;
  // The payload first, to temporary files: a cabinet inside the program is
  // cut into pieces once its size is known; beside it, the cabinets are
  // renamed at the end.
  PackageModel model = description;
  const bool embed = model.payload.embed;
  const fs::path folder = fs::absolute(output).parent_path();
  const std::string suffix = ".tmp" + std::to_string(getpid());
  const std::string cabinet = embed ? output + ".cab" : (folder / single_cabinet_name(model)).string();
  std::vector<std::string> names;
  uint64_t size = 0;
  StreamPayload payload;
  std::vector<VolumeFile> volumes;
  if (!stream_payload(description.payload, &payload, error)) return 0;  // the model's entries are cleared below
  if (model.payload.volume_folders) {
    std::vector<std::string> stored;
    for (const CabFile& e : payload.entries) stored.push_back(e.name);
    if (!volume_files(model, stored, &volumes, error)) return 0;
  }
  if (!write_payload_cabinets(model, options, payload, cabinet, suffix, &names, &size, error)) return 0;
  name_cabinets(names, &model);
  model.payload.folder.clear();
  model.payload.entries.clear();
  auto remove_cabinets = [&] {
    if (embed) std::remove((cabinet + suffix).c_str());
    else
      for (const std::string& name : names) std::remove((folder / (name + suffix)).string().c_str());
  };
  const std::string program = temp_name(output);
  int ok = write_program(model, stub, embed ? cabinet + suffix : "", size, program, error) &&
           commit_file(program, output, error);
  if (!ok || embed) remove_cabinets();
  if (!ok) return 0;
  if (!embed)
    for (const std::string& name : names)
      if (!commit_file((folder / (name + suffix)).string(), (folder / name).string(), error))
        return remove_cabinets(), 0;
  for (const VolumeFile& v : volumes)
    if (!copy_payload_file(payload, v.payload, (folder / v.path).string(), error)) return 0;
  return 1;
}
