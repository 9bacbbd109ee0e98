#include "builder/description_payload.h"

#include "base/package_resources.h"
#include "builder/cabinet_files.h"

namespace description {

namespace {

std::vector<uint8_t> source_bytes(Reader* r, const json& j, const std::string& path) {
  std::string bytes = byte_source(r, j, path);
  // The model holds unsigned bytes where byte_source gives chars; the copy changes the type and
  // not the values.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Entries named as they stand: any stored name, for tests of hostile names.
void read_payload_files(Reader* r, const json& files, const std::string& path, PayloadOptions* payload) {
  for (size_t i = 0; i < files.size(); ++i) {
    std::string p = join(path, i);
    const json& f = expect_object(files[i], p);
    check_keys(f, p, {"name", "data", "date", "time", "attributes"});
    if (!f.contains("name") || !f.contains("data")) fail(p, "give name and data");
    CabFile entry;
    entry.name = ansi(r, f["name"], join(p, "name"));
    if (entry.name.empty() || entry.name.size() > 255) fail(join(p, "name"), "a stored name has 1-255 bytes");
    entry.data = source_bytes(r, f["data"], join(p, "data"));
    if (f.contains("date")) entry.date = static_cast<uint16_t>(integer(f["date"], join(p, "date"), 0, 65535));
    if (f.contains("time")) entry.time = static_cast<uint16_t>(integer(f["time"], join(p, "time"), 0, 65535));
    if (f.contains("attributes"))
      entry.attributes = static_cast<uint16_t>(integer(f["attributes"], join(p, "attributes"), 0, 65535));
    payload->entries.push_back(std::move(entry));
  }
}

// Payload piece resources given as bytes, in place of the built pieces.
void read_payload_pieces(Reader* r, const json& pieces, const std::string& path, PayloadOptions* payload) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string p = join(path, i);
    const json& piece = expect_object(pieces[i], p);
    check_keys(piece, p, {"number", "data"});
    if (!piece.contains("number") || !piece.contains("data")) fail(p, "give number and data");
    RawPiece raw;
    // The number comes from the description and not from the place in the list, so gaps and any
    // order are accepted. Once a piece is given, check_file_sources no longer compares the file
    // rows with the payload.
    raw.number = static_cast<uint32_t>(integer(piece["number"], join(p, "number"), 0, 0xFFFFFFFFll));
    raw.data = source_bytes(r, piece["data"], join(p, "data"));
    payload->pieces.push_back(std::move(raw));
  }
}

// A resource type the description may add: upper-case letters, digits and
// '_', and none that the builder makes itself.
void check_resource_type(const std::string& type, const std::string& path) {
  for (char c : type)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      fail(path, "resource type names are upper-case letters, digits and '_'");
  // The setup data type is refused as a whole name, but the piece type as a prefix, so every type
  // that begins with payload_piece_prefix is refused.
  if (type == setup_data_resource || type.rfind(payload_piece_prefix, 0) == 0) fail(path, "made by the builder itself");
}

}  // namespace

void read_payload(Reader* r, const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"folder", "compression", "piece_size", "cabinet_name", "files", "pieces", "embed", "set_size",
                       "volume_folders"});
  PayloadOptions& payload = r->model->payload;
  if (j.contains("folder")) {
    if (!j["folder"].is_string()) fail(join(path, "folder"), "expected a folder path");
    std::filesystem::path folder = description_path(r, j["folder"].get<std::string>());
    if (!std::filesystem::is_directory(folder)) fail(join(path, "folder"), "not a folder: " + folder.string());
    // The resolved path is stored, so payload_names can walk the folder later without knowing the
    // base.
    payload.folder = folder.string();
  }
  if (j.contains("compression")) {
    if (!j["compression"].is_string()) fail(join(path, "compression"), "expected a string");
    payload.compression = j["compression"].get<std::string>();
    std::vector<uint8_t> probe;
    std::string why;
    // An empty cabinet is written to memory only to let the cabinet writer judge the method. Its
    // bytes and its own reason are dropped, and the message below lists the accepted forms
    // instead.
    if (!write_cabinet({}, payload.compression, &probe, &why))
      fail(join(path, "compression"), "expected none, mszip, lzx, lzx:15..lzx:21, quantum or quantum:10..quantum:21, with an optional effort /1../9");
  }
  // Zero is refused, and the upper bound keeps the value within a signed 32-bit number as well.
  if (j.contains("piece_size")) payload.piece_size = static_cast<uint32_t>(integer(j["piece_size"], join(path, "piece_size"), 1, INT32_MAX));
  if (j.contains("cabinet_name")) payload.cabinet_name = ansi(r, j["cabinet_name"], join(path, "cabinet_name"));
  // A folder and single files may be given together; payload_names then lists the folder's files
  // first.
  if (j.contains("files")) read_payload_files(r, expect_array(j["files"], join(path, "files")), join(path, "files"), &payload);
  if (j.contains("pieces"))
    read_payload_pieces(r, expect_array(j["pieces"], join(path, "pieces")), join(path, "pieces"), &payload);
  if (j.contains("embed")) payload.embed = boolean_value(j["embed"], join(path, "embed"));
  if (j.contains("set_size")) {
    // embed has already been read at this point, whatever the order of the keys in the
    // description, so the test below sees its final value. If embed was left out, the default is
    // tested.
    payload.set_size = static_cast<uint32_t>(integer(j["set_size"], join(path, "set_size"), 1, INT32_MAX));
    if (payload.embed) fail(join(path, "set_size"), "a cabinet set is written beside the program: set embed to false");
  }
  if (j.contains("volume_folders")) payload.volume_folders = boolean_value(j["volume_folders"], join(path, "volume_folders"));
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
    check_resource_type(res.type, join(p, "type"));
    // The two flags are equal when both keys are given and when neither is, so one comparison
    // refuses both cases.
    if (e.contains("data") == e.contains("cabinet_of")) fail(p, "give either data or cabinet_of");
    if (e.contains("data")) {
      res.data = source_bytes(r, e["data"], join(p, "data"));
    } else {
      const json& files = expect_array(e["cabinet_of"], join(p, "cabinet_of"));
      for (size_t f = 0; f < files.size(); ++f) {
        if (!files[f].is_string()) fail(join(join(p, "cabinet_of"), f), "expected a file path");
        std::filesystem::path file = description_path(r, files[f].get<std::string>());
        // Each file is tested now, so a missing one is reported with its own index in the list.
        if (!std::filesystem::is_regular_file(file)) fail(join(join(p, "cabinet_of"), f), "no such file: " + file.string());
        res.cabinet_files.push_back(file.string());
      }
    }
    // Resources keep the order of the description. Types are not compared with each other, so one
    // type may be given more than once.
    r->model->resources.push_back(res);
  }
}

}  // namespace description
