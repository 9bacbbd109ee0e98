// Where E8 call translation applies near the end of an LZX frame: the
// compressor, our reader and cabextract must agree on every position. Each
// frame below holds one 0xE8 with an operand that translation would change,
// at a given distance from the frame's end.
#include <gtest/gtest.h>

#include "builder/cabwriter/cab_temp_folder.h"
#include "builder/cabwriter/cab_writer.h"
#include "tests/native/cabinet/cab_test_cases.h"
#include "tests/native/cabinet/cab_test_support.h"
#include "tests/native/cabinet/reader_extract.h"

namespace {

// Frames of 32768 bytes of filler, frame k with an E8 call at
// 32768 - distances[k]; then a short last frame with E8 at each of its
// first bytes.
std::vector<uint8_t> e8_near_frame_ends(const std::vector<int>& distances, uint32_t last_frame) {
  std::vector<uint8_t> data;
  for (int distance : distances) {
    std::vector<uint8_t> frame = cabtest::text_data(32768, uint32_t(distance));
    size_t at = size_t(32768 - distance);
    frame[at] = 0xE8;
    // A small positive operand: inside any translation size used below.
    frame[at + 1] = 0x40;
    for (int k = 2; k <= 4 && at + size_t(k) < frame.size(); ++k) frame[at + size_t(k)] = 0;
    data.insert(data.end(), frame.begin(), frame.end());
  }
  for (uint32_t i = 0; i < last_frame; ++i) data.push_back(i % 5 == 0 ? 0xE8 : 0x01);
  return data;
}

TEST(LzxE8FrameRules, CompressorReaderAndCabextractAgree) {
  CabDescription d;
  d.folders.push_back(cabtest::folder(cab_method_lzx, 16, 1000000));
  d.files.push_back(cabtest::file("calls.exe", e8_near_frame_ends({14, 12, 11, 10, 9, 8, 7, 6, 5, 4, 1}, 23)));
  d.folders.push_back(cabtest::folder(cab_method_lzx, 16, 1000000));
  // Frames of exactly 10 and 11 bytes, the shortest that may hold a translation.
  d.files.push_back(cabtest::file("ten.bin", e8_near_frame_ends({}, 10), 1));
  d.folders.push_back(cabtest::folder(cab_method_lzx, 16, 1000000));
  d.files.push_back(cabtest::file("eleven.bin", e8_near_frame_ends({}, 11), 2));
  CabOptions o;
  CabSet set;
  std::string dir;
  ASSERT_TRUE(cab_write_set_to_temp(d, o, "e8rules", &dir, &set)) << set.error;
  cabtest::ReaderResult r = cabtest::reader_extract({set.cabinets[0].name}, dir);
  EXPECT_EQ(r.error, "");
  for (const CabFile& f : d.files) EXPECT_TRUE(r.files[f.name] == f.data) << "our reader: " << f.name;
  std::string log;
  if (cabtest::run("cabextract --version", &log) == 0)
    EXPECT_EQ(cabtest::cabextract_check(d, set, dir), "");
  cab_remove_folder(dir);
}

}  // namespace
