// The payload folder goes into the cabinet pieces with each compression the
// builder offers, and comes back byte for byte through the stub's reader.
#include <gtest/gtest.h>

#include "builder/cabinet_files.h"
#include "builder/package_build.h"
#include "builder/package_description.h"
#include "tests/native/builder/test_util.h"

namespace fs = std::filesystem;

namespace {

TEST(Payload, EveryCompressionRoundTripsThroughThePieces) {
  fs::path folder = test_folder("payload");
  fs::create_directories(folder / "files" / "sub" / "deeper");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + "\n";
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 70000; ++i) x = x * 1103515245u + 12345u, noise.push_back(static_cast<char>(x >> 24));
  write_text(folder / "files" / "b.txt", text);
  write_text(folder / "files" / "sub" / "noise.bin", noise);
  write_text(folder / "files" / "sub" / "deeper" / "empty.dat", "");
  write_text(folder / "files" / "A.txt", "first by byte order");

  for (const char* compression : {"none", "mszip", "mszip/1", "lzx", "lzx:15", "lzx:21/1", "quantum", "quantum:10"}) {
    SCOPED_TRACE(compression);
    std::string description = std::string("{\"payload\": {\"folder\": \"files\", \"compression\": \"") + compression +
                              "\", \"piece_size\": 50000}}";
    PackageModel model;
    std::string error;
    ASSERT_EQ(read_package_description(description, folder.string(), &model, &error), 1) << error;
    EXPECT_EQ(model.settings.cabinet_count, 1);
    std::vector<Resource> resources;
    ASSERT_EQ(package_resources(model, &resources, &error), 1) << error;
    std::vector<uint8_t> joined;
    for (const Resource& r : resources)
      if (resource_name_text(r.type).rfind(payload_piece_prefix, 0) == 0) joined.insert(joined.end(), r.data.begin(), r.data.end());
    std::vector<CabFile> files;
    ASSERT_EQ(read_cabinet(joined, &files, &error), 1) << error;
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].name, "A.txt");
    EXPECT_EQ(files[1].name, "b.txt");
    EXPECT_EQ(files[2].name, "sub\\deeper\\empty.dat");
    EXPECT_EQ(files[3].name, "sub\\noise.bin");
    EXPECT_EQ(std::string(files[1].data.begin(), files[1].data.end()), text);
    EXPECT_EQ(std::string(files[3].data.begin(), files[3].data.end()), noise);
    EXPECT_TRUE(files[2].data.empty());
    if (std::string(compression) != "none") EXPECT_LT(joined.size(), text.size() / 2 + noise.size() + 2000);
  }
}

// A DOS date packs years since 1980, month and day; a DOS time packs hours, minutes and seconds
// halved. So 2025 is stored as 45 and 30 seconds as 15, while time 0 (1970) is raised to 1 January
// 1980.
TEST(Payload, DosTimesAreUtcAndClampedToTheFormat) {
  uint16_t date, time;
  dos_date_time(0, &date, &time);  // before 1980
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  dos_date_time(1766053230, &date, &time);  // 2025-12-18 10:20:30 UTC
  EXPECT_EQ(date, (45 << 9) | (12 << 5) | 18);
  EXPECT_EQ(time, (10 << 11) | (20 << 5) | 15);
}

}  // namespace
