// The payload forms the tests need: entries with stored names as given,
// raw pieces, a cabinet set written beside the program (for
// payload_in_cabinets) and volume folders for an uncompressed payload (for
// payload_uncompressed).
#include <gtest/gtest.h>

#include <map>

#include "builder/cabinet_files.h"
#include "builder/package_build.h"
#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"

namespace fs = std::filesystem;

namespace {

// What one description yields: the model as read, the resources bound for the program, and the
// files that go beside it when the payload is not embedded.
struct Built {
  PackageModel model;
  std::vector<Resource> resources;
  std::vector<SideFile> side_files;
};

// Relative paths in the description, such as "files", are looked up under `folder`. The checks are
// EXPECT, since a function that returns a value can't use ASSERT; after a failure the caller still
// gets a partly filled Built, so tests assert sizes before they index.
Built build(const std::string& description, const fs::path& folder) {
  Built out;
  std::string error;
  EXPECT_EQ(read_package_description(description, folder.string(), &out.model, &error), 1) << error;
  EXPECT_EQ(package_resources(out.model, &out.resources, &error, &out.side_files), 1) << error;
  return out;
}

// Keeps the resources whose type name starts with the piece prefix, which is what rfind(..., 0) ==
// 0 tests. The setup data resource is left out that way, and two pieces of the same name would
// collapse into the last one.
std::map<std::string, std::vector<uint8_t>> pieces(const Built& built) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const Resource& r : built.resources)
    if (resource_name_text(r.type).rfind(payload_piece_prefix, 0) == 0) out[resource_name_text(r.type)] = r.data;
  return out;
}

TEST(PayloadSources, EntriesKeepTheirStoredNamesAsGiven) {
  fs::path folder = test_folder("payload-entries");
  Built built = build(R"({"payload": {"files": [
      {"name": "..\\escaped.txt", "data": {"text": "x"}, "attributes": 67, "date": 1, "time": 2},
      {"name": "C:\\abs.txt", "data": {"hex": "00 ff"}}]}})", folder);
  auto found = pieces(built);
  ASSERT_EQ(found.size(), 1u);
  std::vector<CabFile> files;
  std::string error;
  ASSERT_EQ(read_cabinet(found[payload_piece_name(1)], &files, &error), 1) << error;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "..\\escaped.txt");
  EXPECT_EQ(files[0].attributes, 67 & ~0x40);  // the reader moves the run mark out of the attributes
  EXPECT_EQ(files[0].date, 1);
  EXPECT_EQ(files[1].name, "C:\\abs.txt");
  EXPECT_EQ(built.model.settings.cabinet_count, 1);
}

TEST(PayloadSources, RawPiecesReplaceTheBuiltOnes) {
  fs::path folder = test_folder("payload-pieces");
  // Both "files" and "pieces" are given, and only the raw pieces may come out. "MSCF" alone is no
  // complete cabinet, and the numbers 1 and 4 leave a gap, so pieces must pass through unparsed
  // and keep their own numbers.
  Built built = build(R"({"lists": {"cabinet_names": ["p.cab"]},
      "payload": {"files": [{"name": "a", "data": {"text": "a"}}],
                  "pieces": [{"number": 1, "data": {"text": "MSCF"}}, {"number": 4, "data": {"hex": "01"}}]}})",
                      folder);
  auto found = pieces(built);
  EXPECT_EQ(found, (std::map<std::string, std::vector<uint8_t>>{{payload_piece_name(1), {'M', 'S', 'C', 'F'}},
                                                                 {payload_piece_name(4), {1}}}));
}

TEST(PayloadSources, SetBesideTheProgramNamesItsCabinets) {
  fs::path folder = test_folder("payload-set");
  std::string noise;
  uint32_t x = 99;
  for (int i = 0; i < 100000; ++i) x = x * 1103515245u + 12345u, noise.push_back(static_cast<char>(x >> 24));
  fs::create_directories(folder / "files");
  write_text(folder / "files" / "big.bin", noise);
  Built built = build(R"({"payload": {"folder": "files", "compression": "none", "embed": false,
                                      "set_size": 40000, "cabinet_name": "disk1.cab"}})", folder);
  EXPECT_TRUE(pieces(built).empty());
  ASSERT_EQ(built.side_files.size(), 3u);
  EXPECT_EQ(built.side_files[0].path, "disk1.cab");
  EXPECT_EQ(built.side_files[2].path, "disk3.cab");
  // The setup data names every cabinet of the set.
  EXPECT_EQ(built.model.lists.at("cabinet_names").size(), 1u);  // the description's model is untouched
  std::vector<uint8_t> data = setup_data_bytes([&] {
    PackageModel m = built.model;
    m.lists["cabinet_names"] = {"disk1.cab", "disk2.cab", "disk3.cab"};
    m.settings.cabinet_count = 3;
    return m;
  }());
  bool same = false;
  for (const Resource& r : built.resources)
    if (resource_name_text(r.type) == setup_data_resource) {
      std::vector<CabFile> files;
      std::string error;
      ASSERT_EQ(read_cabinet(r.data, &files, &error), 1) << error;
      same = files.size() == 1 && files[0].data == data;
    }
  EXPECT_TRUE(same);

  std::string error;
  PackageModel model;
  EXPECT_EQ(read_package_description(R"({"payload": {"files": [], "set_size": 40000}})", folder.string(), &model,
                                     &error),
            0);
  EXPECT_NE(error.find("embed"), std::string::npos) << error;
}

TEST(PayloadSources, VolumeFoldersHoldEachVolumesFiles) {
  fs::path folder = test_folder("payload-volumes");
  fs::create_directories(folder / "files" / "sub");
  write_text(folder / "files" / "one.txt", "1");
  write_text(folder / "files" / "sub" / "two.txt", "2");
  // Three lists are given, the middle one empty, and two side files are expected. The leading
  // backslash goes and the others turn into forward slashes.
  Built built = build(R"({"lists": {"volume_file_lists": [["\\one.txt"], [], ["\\sub\\two.txt"]]},
                          "payload": {"folder": "files", "volume_folders": true}})", folder);
  ASSERT_EQ(built.side_files.size(), 2u);
  EXPECT_EQ(built.side_files[0].path, "volume1/one.txt");
  EXPECT_EQ(built.side_files[1].path, "volume2/sub/two.txt");
  EXPECT_EQ(built.side_files[1].data, std::vector<uint8_t>{'2'});

  PackageModel model;
  std::string error;
  // Reading succeeds although the listed file does not exist; the failure shows up in
  // package_resources, whose error must name the file.
  ASSERT_EQ(read_package_description(R"({"lists": {"volume_file_lists": [["\\missing.txt"]]},
                                         "payload": {"folder": "files", "volume_folders": true}})",
                                     folder.string(), &model, &error),
            1);
  std::vector<Resource> resources;
  std::vector<SideFile> side;
  EXPECT_EQ(package_resources(model, &resources, &error, &side), 0);
  EXPECT_NE(error.find("missing.txt"), std::string::npos) << error;
}

}  // namespace
