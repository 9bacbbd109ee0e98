// Taking a setup data file image apart: the twelve blocks, the settings
// record, the string table, and the images that must fail to load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/setup_data.h"
#include "tests/portable/base/setup_data_image.h"

namespace {

// The smallest image that loads: twelve empty blocks written as twelve zero 32-bit lengths (48
// bytes), a zeroed settings record, and a string table of six bytes. The tests below change this
// image and take their offsets from this layout.
TestImage minimal_image() {
  TestImage image;
  image.strings = {"first"};
  return image;
}

TEST(SetupDataImage, AllBlocksAbsentLoads) {
  std::vector<uint8_t> bytes = image_bytes(minimal_image());
  SetupDataImage parsed;
  ASSERT_EQ(parse_setup_data_image(bytes.data(), bytes.size(), &parsed), 1);
  for (const DataBlockView& block : parsed.blocks) {
    EXPECT_EQ(block.length, 0u);
    EXPECT_EQ(block.data, nullptr);
  }
  EXPECT_EQ(parsed.string_table_length, 6u);
  EXPECT_STREQ(parsed.string_table, "first");
}

TEST(SetupDataImage, BlocksRecordAndTableLandWhereTheyBelong) {
  TestImage image = minimal_image();
  // Block i holds 3 * i copies of the letter 'a' + i, so block 11 is 33 times 'l'. Lengths and
  // contents all differ, and two blocks that trade places cannot pass.
  for (int i = 0; i < data_block_count; ++i) image.blocks[i] = std::string(static_cast<size_t>(i) * 3, static_cast<char>('a' + i));
  image.settings.page_count = 7;
  image.settings.custom_font.weight = 700;
  std::memcpy(image.settings.wizard_caption, "Caption", 8);
  image.settings.reserved_7924[3] = 0xEE;  // reserved bytes are carried, not judged
  std::vector<uint8_t> bytes = image_bytes(image);
  SetupDataImage parsed;
  ASSERT_EQ(parse_setup_data_image(bytes.data(), bytes.size(), &parsed), 1);
  // Starts at 1 because block 0 is empty here: an absent block has a null data pointer, which is
  // nothing to build a string from.
  for (int i = 1; i < data_block_count; ++i) {
    SCOPED_TRACE(data_block_names[i]);
    ASSERT_EQ(parsed.blocks[i].length, image.blocks[i].size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parsed.blocks[i].data), parsed.blocks[i].length),
              image.blocks[i]);
  }
  EXPECT_EQ(std::memcmp(&parsed.settings, &image.settings, sizeof(SettingsRecord)), 0);
  EXPECT_EQ(parsed.settings.page_count, 7);
  EXPECT_EQ(parsed.settings.custom_font.weight, 700);
  EXPECT_STREQ(parsed.settings.wizard_caption, "Caption");
}

// Images that must not load, made by cutting or corrupting a good one.
TEST(SetupDataImage, BrokenImagesFail) {
  TestImage image = minimal_image();
  image.blocks[3] = "background";
  std::vector<uint8_t> good = image_bytes(image);
  const size_t record_end = good.size() - 6;  // where the string table starts

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}});
  cases.push_back({"cut inside the first length", std::vector<uint8_t>(good.begin(), good.begin() + 3)});
  // Blocks 0 to 2 take 4 bytes each, so block 3's length is at 12 and its text at 16; a cut at 20
  // leaves 4 of its 10 bytes.
  cases.push_back({"cut inside block 3", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
  cases.push_back({"cut inside the record", std::vector<uint8_t>(good.begin(), good.begin() + record_end - 1)});
  cases.push_back({"no string table", std::vector<uint8_t>(good.begin(), good.begin() + record_end)});
  std::vector<uint8_t> oversized = good;
  // Together with the next byte this turns the length 10 into 0x0000FFFF, 65535 bytes.
  oversized[12] = 0xFF;  // block 3's length: 0x...FF bytes
  oversized[13] = 0xFF;
  cases.push_back({"block length beyond the file", oversized});
  std::vector<uint8_t> huge = good;
  // In 32 bits, data position 16 plus this length wraps to 15, so a bounds check that simply adds
  // the two would let it through.
  std::memset(huge.data() + 12, 0xFF, 4);
  cases.push_back({"block length 0xFFFFFFFF", huge});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupDataImage parsed;
    EXPECT_EQ(parse_setup_data_image(c.bytes.data(), c.bytes.size(), &parsed), 0);
  }
  SetupDataImage parsed;
  // The undamaged image must still load, which ties the failures above to the damage done and not
  // to the image itself.
  EXPECT_EQ(parse_setup_data_image(good.data(), good.size(), &parsed), 1);
  EXPECT_EQ(parse_setup_data_image(nullptr, 0, &parsed), 0);
}

TEST(SettingsRecord, FieldTableFindsEveryNamedField) {
  const SettingField* caption = find_setting_field("wizard_caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->offset, 7664u);
  EXPECT_EQ(caption->size, 260u);
  EXPECT_EQ(caption->kind, setting_text);
  EXPECT_EQ(find_setting_field("no_such_setting"), nullptr);
  EXPECT_EQ(find_setting_field(nullptr), nullptr);
  // The table walks the record from start to end without gaps.
  uint32_t at = 0;
  for (const SettingField& field : settings_fields) {
    EXPECT_EQ(field.offset, at) << field.name;
    at = field.offset + field.size;
  }
  // Starting at 0 and ending at the record size, the walk proves that the fields cover the record;
  // wizard_caption, for one, ends at 7664 + 260 = 7924.
  EXPECT_EQ(at, settings_record_size);
}

}  // namespace
