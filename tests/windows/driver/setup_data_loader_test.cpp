// The setup data loader on real files: what it keeps in global memory, the
// icon block, files that must not load, and the unpacking of cabinets into
// the temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "base/win32/resource_cabinet.h"
#include "driver/win32/setup_data_loader.h"
#include "tests/portable/cabinet/test_cabinet.h"
#include "tests/portable/base/icon_block_image.h"
#include "tests/portable/base/setup_data_image.h"
#include "tests/windows/test_files.h"

namespace {

// Overwrites four bytes in place, low byte first; the string must already reach at + 4. For
// example 2000, which is 0x7D0, becomes D0 07 00 00.
void put32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>(v >> (8 * i));
}

// A 16 x 16, 32-bit icon block as the builder writes it, its colour bits
// drawn with a pattern.
std::string builder_icon_block() {
  std::vector<uint8_t> block = icon_block_at(0x00A00000u);
  // The colour bits start at byte 72, after 32 bytes of block header and the 40-byte bitmap
  // header, and take 16 * 16 * 4 = 1024 bytes. The cast wraps the pattern: i = 37 gives 259,
  // stored as 3.
  for (uint32_t i = 0; i < 1024; ++i) block[32 + 40 + i] = static_cast<uint8_t>(i * 7);
  return std::string(block.begin(), block.end());
}

// A small image that loads: product name, the captions, three messages.
TestImage small_image() {
  // All 120 strings exist but are empty, so a test names only the ones it looks at.
  TestImage image;
  image.strings.assign(120, "");
  image.strings[17] = "Product";  // product_name
  return image;
}

// Loads files written into a fresh name each time and releases everything
// the loader took afterwards.
class Loader : public ::testing::Test {
 protected:
  std::string path;

  void SetUp() override { path = temp_path() + unique("loader") + ".dat"; }

  // The loader's results are globals, so they are released and reset here or they would leak into
  // the next test. The file is deleted last, whether or not the load succeeded.
  void TearDown() override {
    release_setup_data();
    destroy_app_icon();
    run_settings = {};
    run_strings = {};
    DeleteFileA(path.c_str());
  }

  // Each call rewrites the same file, so a test can load several images in turn. It does not
  // release the previous load; a test that loops calls release_setup_data() itself between rounds.
  int load(const std::vector<uint8_t>& bytes) {
    write_file(path, bytes);
    return load_setup_data(path.c_str());
  }
};

TEST_F(Loader, FileWithoutBlocksLoads) {
  TestImage image = small_image();
  image.settings.page_count = 0;
  image.settings.wizard_style = wizard_97;
  ASSERT_EQ(load(image_bytes(image)), 1);
  // Every block of this image has length 0, and an empty block must leave a null handle, not an
  // allocation of no bytes.
  for (int i = 0; i < data_block_count; ++i) EXPECT_EQ(data_blocks[i].handle, nullptr) << i;
  EXPECT_EQ(app_icon, nullptr);
  EXPECT_EQ(run_settings.wizard_style, wizard_97);
  EXPECT_STREQ(run_strings.product_name, "Product");
  // The string table is kept whole, and the slots point into it.
  ASSERT_NE(string_table_memory.handle, nullptr);
  EXPECT_EQ(string_table_memory.length, string_table_bytes(image).size());
  // Together with the next check this pins the pointer inside the kept table, from its first byte
  // up to but not including its end; a separate copy of the string would fail.
  EXPECT_GE(run_strings.product_name, reinterpret_cast<const char*>(string_table_memory.data));
  EXPECT_LT(run_strings.product_name,
            reinterpret_cast<const char*>(string_table_memory.data) + string_table_memory.length);
}

TEST_F(Loader, BlocksAreKeptInLockedMovableMemoryExceptTheFirstThree) {
  TestImage image = small_image();
  // Text and length both differ per block, so a swapped or shortened block shows: block 3 is
  // "block 3xxx", 10 bytes, and block 10 has 18.
  for (int i = 0; i < data_block_count; ++i) image.blocks[i] = "block " + std::to_string(i) + std::string(i, 'x');
  // Replaces the filler text, since this block has to hold an image that an icon can be made from.
  image.blocks[icon_block] = builder_icon_block();
  ASSERT_EQ(load(image_bytes(image)), 1);
  for (int i : {0, 1, 2})  // skipped_block_0, skipped_block_1, icon_block
    EXPECT_EQ(data_blocks[i].handle, nullptr) << i;
  for (int i = background_image_block; i < data_block_count; ++i) {
    const LoadedDataBlock& block = data_blocks[i];
    ASSERT_NE(block.handle, nullptr) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length), image.blocks[i]) << i;
    // The low byte of GlobalFlags() is the lock count; exactly one lock means the data pointer
    // stays valid and a single unlock frees it to move.
    EXPECT_EQ(GlobalFlags(block.handle) & GMEM_LOCKCOUNT, 1u) << i;
    // For fixed memory the handle and the pointer are the same value, so a difference shows that
    // the memory is movable.
    EXPECT_NE(static_cast<void*>(block.handle), static_cast<void*>(block.data)) << "movable memory, " << i;
  }
  ASSERT_NE(app_icon, nullptr);
  ICONINFO info = {};
  // GetIconInfo() creates new bitmaps that belong to the caller, which is why both are deleted
  // below. An icon without colour has only the mask, and its width serves the check equally well.
  ASSERT_TRUE(GetIconInfo(app_icon, &info));
  BITMAP bitmap = {};
  GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 16);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  // TearDown releases once more after this, so a second release with nothing left to free must be
  // harmless.
  release_setup_data();
  for (const LoadedDataBlock& block : data_blocks) EXPECT_EQ(block.handle, nullptr);
  EXPECT_EQ(string_table_memory.handle, nullptr);
  EXPECT_EQ(run_strings.product_name, nullptr) << "no slot points into the freed table";
}

TEST_F(Loader, IconBlockWithoutAReadableImageLoadsWithoutIcon) {
  // Two ways to spoil the icon block: 0 written at byte 12, or 2000 written at byte 16. Neither
  // may fail the load as a whole; only the icon is left out.
  for (uint32_t bad_size : {0u, 2000u}) {
    TestImage image = small_image();
    image.blocks[icon_block] = builder_icon_block();
    put32(&image.blocks[icon_block], bad_size == 0 ? 12 : 16, bad_size);  // no image / size past the block
    ASSERT_EQ(load(image_bytes(image)), 1) << bad_size;
    EXPECT_EQ(app_icon, nullptr) << bad_size;
    release_setup_data();
  }
}

TEST_F(Loader, StringTableFillsTheMessageTable) {
  TestImage image = small_image();
  // Without programs and pages: the exit question's title is string 33,
  // the internal error's 70.
  image.strings[33] = "Confirm";
  image.strings[34] = "%s has not been set up.";
  image.strings[70] = "";  // the internal error's title: silent
  image.strings[71] = "Setup has internal error %u.";
  ASSERT_EQ(load(image_bytes(image)), 1);
  EXPECT_STREQ(message_table[message_confirm_exit].title, "Confirm");
  // The argument is string 17, the product name, which fills the %s of the text in string 34.
  EXPECT_STREQ(message_table[message_confirm_exit].argument, "Product");
  // The state follows from the title: "Confirm" makes this message shown, while the empty title of
  // the internal error makes that one suppressed even though it has a text.
  EXPECT_EQ(message_table[message_confirm_exit].message_state, message_shown);
  EXPECT_STREQ(message_table[message_internal_error].text, "Setup has internal error %u.");
  EXPECT_EQ(message_table[message_internal_error].message_state, message_suppressed);
}

TEST_F(Loader, FilesThatDoNotLoad) {
  TestImage image = small_image();
  image.blocks[registry_block] = "rows";
  const std::vector<uint8_t> good = image_bytes(image);
  // 12 length fields of 4 bytes and the 4 bytes of "rows" put the settings record at byte 52.
  const size_t record_at = 12 * 4 + 4;  // the lengths and the registry block's bytes
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cuts fall just inside each part. 22 bytes hold five length fields and half of the sixth;
  // 26 hold six and two of the four bytes of "rows". The record is 7928 bytes long, so one cut
  // leaves it a byte short and the last keeps it whole with nothing after it.
  std::vector<Case> cases = {
      {"empty file", {}},
      {"cut inside a block length", std::vector<uint8_t>(good.begin(), good.begin() + 22)},
      {"cut inside a block", std::vector<uint8_t>(good.begin(), good.begin() + 4 * 6 + 2)},
      {"cut inside the record", std::vector<uint8_t>(good.begin(), good.begin() + record_at + 7927)},
      {"no string table", std::vector<uint8_t>(good.begin(), good.begin() + record_at + 7928)},
  };
  // The largest signed value, a value that is -1 when read as signed, and the file's own size. The
  // last looks plausible but still runs past the end, because the data begins after at least one
  // length field.
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(good.size())}) {
    std::vector<uint8_t> oversized = good;
    // The blocks before it are empty: each is its length field alone.
    for (int i = 0; i < 4; ++i)
      oversized[4 * background_image_block + i] = static_cast<uint8_t>(length >> (8 * i));
    cases.push_back({"block length past the end", oversized});
    // The first block is not kept, but its length still decides where the next one begins, so a
    // false length there has to fail as well.
    std::vector<uint8_t> first = good;
    for (int i = 0; i < 4; ++i) first[i] = static_cast<uint8_t>(length >> (8 * i));  // skipped_block_0
    cases.push_back({"skipped block past the end", first});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.bytes), 0) << c.what << " (" << c.bytes.size() << " bytes)";
    release_setup_data();
  }
  EXPECT_EQ(load_setup_data((temp_path() + unique("missing") + ".dat").c_str()), 0);
  // The control: the failures above come from the damage, and none of them hinders a later load.
  EXPECT_EQ(load(good), 1) << "the same file uncut loads";
}

// ---- unpacking cabinets

class Unpack : public ::testing::Test {
 protected:
  std::string cabinet;
  std::vector<std::string> made;  // files to remove afterwards
  char last_path[260] = {};       // the last file unpacked

  void SetUp() override {
    cabinet = temp_path() + unique("cab") + ".cab";
    made.push_back(cabinet);
  }
  void TearDown() override {
    for (const std::string& file : made) DeleteFileA(file.c_str());
  }

  // The file is noted for removal before it exists, so it is cleaned up even if the test stops
  // halfway; deleting a name that was never made does no harm.
  std::string name(const std::string& stem) {
    std::string n = unique(stem) + ".dat";
    made.push_back(temp_path() + n);
    return n;
  }
};

TEST_F(Unpack, EveryFileGoesIntoTheTemporaryFolder) {
  // 70000 bytes exceed the 32768 that one cabinet data block can hold, so the first file has to be
  // put together from several blocks. The path reported at the end is that of the second file.
  const std::string first = name("first"), second = name("second");
  write_file(cabinet, serialize(stored_cabinet(
                          {TestFile{first, test_bytes(70000, 1)}, TestFile{second, bytes_of("second file")}})));
  ASSERT_EQ(extract_resource_cabinet(cabinet.c_str(), last_path), 1);
  EXPECT_EQ(read_file(temp_path() + first), test_bytes(70000, 1));
  EXPECT_EQ(read_file(temp_path() + second), bytes_of("second file"));
  EXPECT_EQ(std::string(last_path), temp_path() + second);
}

TEST_F(Unpack, ExistingFileIsReplaced) {
  const std::string file = name("again");
  // The old content is longer than the new, so a file overwritten without being cut would keep 497
  // old bytes and fail the comparison.
  write_file(temp_path() + file, std::vector<uint8_t>(500, 'o'));
  write_file(cabinet, serialize(stored_cabinet({TestFile{file, bytes_of("new")}})));
  ASSERT_EQ(extract_resource_cabinet(cabinet.c_str(), last_path), 1);
  EXPECT_EQ(read_file(temp_path() + file), bytes_of("new"));
}

TEST_F(Unpack, NameThatLeavesTheTemporaryFolderFailsTheUnpacking) {
  const std::string outside = unique("outside") + ".dat";
  const std::string parent = temp_path() + "..\\";
  made.push_back(parent + outside);
  // A step up, a full path, a path from the drive's root, and a drive letter without a backslash,
  // which means the current folder of that drive.
  for (const std::string& bad : {"..\\" + outside, "C:\\" + outside, "\\" + outside, "C:" + outside}) {
    write_file(cabinet, serialize(stored_cabinet({TestFile{bad, bytes_of("x")}})));
    EXPECT_EQ(extract_resource_cabinet(cabinet.c_str(), last_path), 0) << bad;
    EXPECT_FALSE(exists(parent + outside)) << bad;
  }
  made.push_back("C:\\" + outside);
  EXPECT_FALSE(exists("C:\\" + outside));
}

TEST_F(Unpack, OtherCabinetsFail) {
  // Not a cabinet, a missing file, a cabinet whose data is damaged.
  write_file(cabinet, bytes_of("MSCF but not really a cabinet"));
  // The text opens with the right signature but is 29 bytes long, shorter than the 36-byte fixed
  // header of a cabinet.
  EXPECT_EQ(extract_resource_cabinet(cabinet.c_str(), last_path), 0);
  EXPECT_EQ(extract_resource_cabinet((temp_path() + unique("none") + ".cab").c_str(), last_path), 0);
  TestCabinet damaged = stored_cabinet({TestFile{name("damaged"), test_bytes(100, 2)}});
  // The structure stays valid and only the checksum is wrong, so the failure has to come from
  // checking the data.
  damaged.checksum = Checksum::wrong;
  write_file(cabinet, serialize(damaged));
  EXPECT_EQ(extract_resource_cabinet(cabinet.c_str(), last_path), 0);
}

}  // namespace
