// The icon block: re-basing the builder's addresses onto the block in
// memory, and refusing blocks whose image the icon calls could not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/icon_block.h"
#include "tests/portable/base/icon_block_image.h"

namespace {

TEST(IconBlock, AddressesAreRebasedOntoTheBlock) {
  // The bits are located by their distance from the image address: (base + 40) - base gives 40 for
  // a low, a middle and a very high base alike.
  for (uint32_t base : {0x00A00000u, 0x00000004u, 0xFFFF0000u}) {
    std::vector<uint8_t> block = icon_block_at(base);
    IconBlockImage icon;
    ASSERT_EQ(parse_icon_block(block.data(), static_cast<uint32_t>(block.size()), &icon), 1) << base;
    EXPECT_EQ(icon.image, block.data() + 32);
    EXPECT_EQ(icon.size, 1128u);
    EXPECT_EQ(icon.width, 16);
    // The header's own height is reported, not the 32 rows of the bitmap header, which count
    // colour and mask together.
    EXPECT_EQ(icon.height, 16);
    EXPECT_EQ(icon.bit_count, 32);
    EXPECT_EQ(icon.color_bits, block.data() + 32 + 40);
    EXPECT_EQ(icon.mask_bits, block.data() + 32 + 40 + 1024);
  }
}

TEST(IconBlock, HeaderAddressIsNotRead) {
  std::vector<uint8_t> block = icon_block_at(0x00A00000u);
  // The image is found right behind the 32-byte header, so a wrong address in this field changes
  // nothing.
  put32(&block, 20, 0x12345678);
  IconBlockImage icon;
  ASSERT_EQ(parse_icon_block(block.data(), static_cast<uint32_t>(block.size()), &icon), 1);
  EXPECT_EQ(icon.image, block.data() + 32);
}

TEST(IconBlock, BlocksWithoutAReadableImageGiveNoIcon) {
  struct Case {
    const char* what;
    size_t at;        // field to change (SIZE_MAX: none)
    uint32_t value;
    size_t length;    // block length passed (0: the whole block)
  };
  const uint32_t base = 0x00A00000u;
  // Most values miss the limit by one: the image has 1128 bytes, so size 1129 and a mask at 1129
  // fail, as does 39 for a 40-byte bitmap header. In the wrapping case the 32-bit difference
  // becomes 0xFFFF0000, far beyond the image.
  const Case cases[] = {
      {"image address 0", 12, 0, 0},
      {"size past the block", 16, 1129, 0},
      {"size 4 GiB", 16, 0xFFFFFFFFu, 0},
      {"size below a bitmap header", 16, 39, 0},
      {"colour bits before the image", 24, base - 1, 0},
      {"mask bits past the image", 28, base + 1129, 0},
      {"mask address wraps", 28, base - 0x10000, 0},
      {"block shorter than its header", SIZE_MAX, 0, 31},
      {"block cut inside the image", SIZE_MAX, 0, 32 + 1127},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = icon_block_at(base);
    if (c.at != SIZE_MAX) put32(&block, c.at, c.value);
    uint32_t length = static_cast<uint32_t>(c.length != 0 ? c.length : block.size());
    IconBlockImage icon;
    EXPECT_EQ(parse_icon_block(block.data(), length, &icon), 0) << c.what;
    EXPECT_EQ(icon.image, nullptr) << c.what;
  }
  IconBlockImage icon;
  // 1160 is the valid length, 32 + 1128, so the null pointer alone causes the refusal.
  EXPECT_EQ(parse_icon_block(nullptr, 1160, &icon), 0);
}

}  // namespace
