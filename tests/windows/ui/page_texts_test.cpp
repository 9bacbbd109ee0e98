// The page texts as the stub prepares them from its own template resources,
// and the program's art as the resources carry it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "resources/resource_ids.h"
#include "tests/portable/le_bytes.h"
#include "ui/bitmap_image.h"
#include "ui/win32/page_texts.h"
#include "ui/win32/wizard_look.h"

namespace {

class PageTexts : public ::testing::Test {
 protected:
  // Page texts can point straight into these bytes, so they must stay in place while the texts are
  // in use.
  std::vector<uint8_t> block;

  // The page texts and settings are globals, so each test has to leave them empty for the next.
  // The block's handle is made up, so its slot is overwritten and not freed. wizard_look is not
  // reset here; the tests set it themselves.
  void TearDown() override {
    free_page_texts();
    data_blocks[page_document_block] = LoadedDataBlock{};
    run_settings = {};
    run_strings = {};
  }

  // Each item is a 32-bit little-endian length and then its bytes, with no NUL: "license text"
  // becomes 12, 0, 0, 0 and 12 characters. The block is registered only after the loop, because
  // growing the vector can move its data.
  void set_block(const std::vector<std::string>& items) {
    block.clear();
    for (const std::string& item : items) {
      le_bytes::append32(block, static_cast<uint32_t>(item.size()));
      block.insert(block.end(), item.begin(), item.end());
    }
    // Only the pointer is read; a non-null handle marks the block present.
    data_blocks[page_document_block] =
        LoadedDataBlock{reinterpret_cast<HGLOBAL>(1), block.data(), static_cast<uint32_t>(block.size())};
  }

  // A page's number is its position in the list. Entries of a longer earlier list stay behind, but
  // lie beyond page_count.
  void set_pages(std::initializer_list<std::pair<int32_t, int32_t>> types_generated) {
    int i = 0;
    for (auto [type, generated] : types_generated) {
      run_settings.page_type[i] = type;
      run_settings.page_text_generated[i] = generated;
      ++i;
    }
    run_settings.page_count = i;
  }

  // Uses the length, since a text inside the block has no NUL after it. "(none)" keeps a missing
  // text apart from an empty one.
  static std::string body(int page) {
    if (page_texts[page].text == nullptr) return "(none)";
    return std::string(page_texts[page].text, page_texts[page].length);
  }
};

TEST_F(PageTexts, DocumentsGeneratedTextsAndPictures) {
  for (int32_t style : {wizard_classic, wizard_97_plain_ends, wizard_97}) {
    SCOPED_TRACE(style);
    run_settings.wizard_style = style;
    wizard_look = style;
    set_pages({{page_welcome, 1}, {page_license, 1}, {page_ready, 0}, {page_setup_folder, 1}, {page_complete, 1}});
    run_settings.has_page_picture = 1;
    run_settings.has_header_image = 1;
    // Items are taken in order: a document for each page that can have one, here license and
    // ready, then the page picture, then the header image. The license page gets its document
    // although it is marked as generated.
    set_block({"license text", "ready text", "PICTURE", "HEADER"});
    run_strings.product_name = "Sample Product";
    run_strings.page_subtitle[3] = "Where to?";
    // The product name takes the place of %s.
    run_strings.page_text[3] = "Setup puts %s here.";
    run_strings.page_text[4] = "All done.";

    ASSERT_EQ(prepare_page_texts(), 1) << "every style, the classic one included, has its templates";
    EXPECT_EQ(body(0).rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(body(0).find("\\fs22 Sample Product\\cf2\\par"), std::string::npos) << body(0);
    EXPECT_EQ(body(1), "license text");
    // The first item's text starts behind its 4-byte length; an equal address shows that no copy
    // was made.
    EXPECT_EQ(page_texts[1].text, reinterpret_cast<const char*>(block.data()) + 4) << "read in place";
    EXPECT_EQ(body(2), "ready text");
    EXPECT_NE(body(3).find("Setup puts Sample Product here."), std::string::npos) << body(3);
    // Comparing two truths checks both ways: the subtitle must be in the classic text and must be
    // absent from the other two styles.
    EXPECT_EQ(body(3).find("Where to?") != std::string::npos, style == wizard_classic) << body(3);
    EXPECT_EQ(body(4).find("All done.") != std::string::npos, true) << body(4);
    // The length must end at the brace that closes the RTF group; the NUL that ends a template is
    // not counted.
    EXPECT_EQ(body(3).back(), '}');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page_picture), page_picture_length), "PICTURE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header_image), header_image_length), "HEADER");

    // Freed inside the loop so that the next style starts without texts; TearDown then frees once
    // more with nothing left.
    free_page_texts();
    EXPECT_EQ(page_texts[0].text, nullptr);
    EXPECT_EQ(page_text_buffers[0], nullptr);
    EXPECT_EQ(header_image, nullptr);
  }
}

TEST_F(PageTexts, WithoutBlockPagesAreGeneratedOrEmpty) {
  run_settings.wizard_style = wizard_97;
  wizard_look = wizard_97;
  set_pages({{page_license, 1}, {page_ready, 0}, {42, 1}});
  run_settings.has_header_image = 1;
  // A missing block is no error: the call still succeeds, and the header image asked for is just
  // absent.
  ASSERT_EQ(prepare_page_texts(), 1);
  EXPECT_EQ(body(0), "(none)");
  EXPECT_EQ(body(1).rfind("{\\rtf1", 0), 0u) << "no document to take: the text is generated";
  EXPECT_EQ(body(2), "(none)") << "a type outside the table has no text";
  EXPECT_EQ(header_image, nullptr);
}

TEST_F(PageTexts, DamagedBlockLeavesPagesWithoutDocument) {
  run_settings.wizard_style = wizard_97;
  wizard_look = wizard_97;
  set_pages({{page_license, 1}, {page_startup_notes, 1}});
  run_settings.has_header_image = 1;
  set_block({"license text", "notes"});
  // The first item takes 4 + 12 = 16 bytes, so the second length is at 16. The whole block has
  // only 25 bytes. Overwriting in place keeps the registered pointer and size valid.
  le_bytes::set32(block, 4 + 12, 1000);  // the second item runs past the block
  ASSERT_EQ(prepare_page_texts(), 1);
  EXPECT_EQ(body(0), "license text");
  // Marked as generated, yet without text: a damaged block does not lead to a generated page as a
  // missing one does.
  EXPECT_EQ(body(1), "(none)");
  EXPECT_EQ(header_image, nullptr);
}

// The art the program carries: sizes and colour depths as the wizard
// draws them.
TEST(ProgramArt, ResourcesHaveTheirSizes) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  for (int id : {IDI_PROGRAM, IDI_BROWSE_FOLDER, IDI_BROWSE_DRIVE}) {
    SCOPED_TRACE(id);
    HICON icon = static_cast<HICON>(LoadImageA(self, MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP mask;
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    // Only the width is checked, because the mask of an icon without a colour bitmap is twice as
    // high.
    EXPECT_EQ(mask.bmWidth, 16);
    // GetIconInfo makes new bitmaps that the caller has to delete.
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DestroyIcon(icon);
  }
  EXPECT_NE(LoadImageA(self, MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, 32, 32, 0), nullptr);

  // LR_CREATEDIBSECTION keeps the resource's own colour depth; otherwise the bitmap would take the
  // display's, and the depth check below would say nothing about the resource.
  HBITMAP header = static_cast<HBITMAP>(
      LoadImageA(self, MAKEINTRESOURCEA(IDB_HEADER_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(header, nullptr);
  DIBSECTION section;
  // The full size comes back only for a DIB section; for another bitmap GetObject fills in just
  // the smaller BITMAP.
  ASSERT_EQ(GetObjectA(header, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 49);
  EXPECT_EQ(section.dsBm.bmHeight, 48);
  EXPECT_EQ(section.dsBmih.biBitCount, 8);
  DeleteObject(header);

  // The pictures kept as bitmap file images (the header banner, the header
  // picture at twice its size), sound as the drawing code checks them.
  const struct {
    const char* name;
    int32_t width, height;
  } pictures[] = {{"BANNER", 455, 59}, {HEADER_PICTURE_2X, 98, 96}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.name);
    HRSRC found = FindResourceA(self, picture.name, MAKEINTRESOURCEA(RT_PENDREL_DATA));
    ASSERT_NE(found, nullptr);
    const auto* image = static_cast<const uint8_t*>(LockResource(LoadResource(self, found)));
    BitmapImageView view;
    ASSERT_EQ(read_bitmap_image(image, SizeofResource(self, found), &view), 1);
    EXPECT_EQ(view.width, picture.width);
    EXPECT_EQ(view.height, picture.height);
    EXPECT_EQ(view.bits_per_pixel, 8);
  }

  for (const char* name : {"RTF", "GENERAL97", "GENERAL"}) {
    SCOPED_TRACE(name);
    HRSRC t = FindResourceA(self, name, MAKEINTRESOURCEA(RT_PENDREL_DATA));
    ASSERT_NE(t, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(self, t)));
    const DWORD size = SizeofResource(self, t);
    // Keeps size - 4 below from wrapping round, as DWORD is unsigned.
    ASSERT_GT(size, 3u);
    EXPECT_EQ(std::string(text, 5), "{\\rtf");
    // The explicit 4 keeps the NUL in the expected string, which would otherwise end before it.
    EXPECT_EQ(std::string(text + size - 4, 4), std::string("\r\n}\0", 4)) << "CR LF lines, ended by a NUL";
  }
}

}  // namespace
