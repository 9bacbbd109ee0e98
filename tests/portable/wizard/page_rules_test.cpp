/*
 * Checks the rules that shape the wizard's pages: the dialog template for a page type, which pages
 * make up the sequence, the buttons at each position, and whether a header, picture or dummy page
 * is used. The rules are plain functions of style, page type and position, so tables of arguments
 * and expected results cover them without opening a window. The last test covers the subtitle
 * text, which is written into a buffer of the caller's size. No test depends on another.
 */
#include "wizard/page_rules.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/setting_values.h"
#include "base/settings_record.h"

namespace {

// Every style takes the same template for a type: the classic sheet's
// frame, not its template, leaves out the header.
TEST(PageTemplates, EveryTypeInEveryStyle) {
  struct Case {
    int32_t type;
    int id;
  };
  const Case cases[] = {{page_welcome, 11023},  {page_license, 11025},           {page_web_link_text, 11018},
                        {page_setup_folder, 11020}, {page_backup, 11013},        {page_desktop_icon, 11021},
                        {page_ready, 11016},    {page_progress, 11017},          {page_web_link_question, 11014},
                        {page_startup_notes, 11015}, {page_complete, 11024},     {page_choose_setup, 11028}};
  for (const Case& c : cases)
    for (int32_t style : {wizard_97, wizard_97_plain_ends, wizard_aero, wizard_classic})
      EXPECT_EQ(page_template_id(c.type, style, false), c.id) << c.type << " " << style;
  // The last argument matters for the folder page: with true it takes template 11019 in place of
  // 11020.
  for (int32_t style : {wizard_97, wizard_classic}) EXPECT_EQ(page_template_id(page_setup_folder, style, true), 11019);
  // An unknown type gives 0, which stands for no template. The extreme values make sure that a
  // type is not used as an index unchecked.
  for (int32_t unknown : {-1, 11, 13, 100, INT32_MIN, INT32_MAX})
    EXPECT_EQ(page_template_id(unknown, wizard_97, false), 0) << unknown;
}

TEST(PageSequence, UnknownTypesAreLeftOutAndTheCountIsCut) {
  // The entries not set below stay 0, and 0 counts as a known type in the longer run further down.
  int32_t types[page_capacity + 5] = {};
  types[0] = page_welcome;
  types[1] = 11;
  types[2] = page_ready;
  types[3] = -4;
  types[4] = page_complete;
  int indices[page_capacity];
  ASSERT_EQ(page_sequence(types, 5, wizard_97, indices), 3);
  // The results are positions in types, not the types themselves. Positions 1 and 3 hold the
  // unknown 11 and -4, so 0, 2 and 4 remain.
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 2);
  EXPECT_EQ(indices[2], 4);
  // More pages than the arrays hold: only the first page_capacity count.
  EXPECT_EQ(page_sequence(types, page_capacity + 5, wizard_97, indices), page_capacity - 2);
  // A negative count is taken as no pages.
  EXPECT_EQ(page_sequence(types, -3, wizard_97, indices), 0);
}

TEST(PageButtons, FirstLastNoBackComponentMenuAndAfterTheInstall) {
  constexpr uint32_t back = wizard_button_back, next = wizard_button_next, finish = wizard_button_finish,
                     cancel = wizard_button_cancel;
  struct Case {
    int position, count;
    bool no_back, menu, installed;
    uint32_t flags;
  };
  // The last page has Finish in place of Next, and a single page is first and last at once, so it
  // has no Back either. The component menu gets Finish even in the middle, at position 1 of 3, and
  // also goes without Back.
  const Case cases[] = {
      {0, 3, false, false, false, next | cancel},
      {1, 3, false, false, false, back | next | cancel},
      {1, 3, true, false, false, next | cancel},
      {2, 3, false, false, false, back | finish | cancel},
      {0, 1, false, false, false, finish | cancel},
      {1, 3, false, true, false, finish | cancel},
      // After the install: no way back into it, nothing to cancel, whatever
      // the page asks for.
      {2, 3, false, false, true, finish},
      {2, 4, false, false, true, next},
      {3, 4, true, false, true, finish},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page_buttons(c.position, c.count, c.no_back, c.menu, c.installed), c.flags)
        << c.position << " of " << c.count << (c.installed ? " after the install" : "");
}

TEST(PageHeaders, StyleOneHidesTheEnds) {
  for (int32_t type : {page_welcome, page_complete, page_choose_setup}) {
    EXPECT_TRUE(page_hides_header(wizard_97_plain_ends, type));
    EXPECT_FALSE(page_hides_header(wizard_97, type));
  }
  EXPECT_FALSE(page_hides_header(wizard_97_plain_ends, page_ready));
  EXPECT_TRUE(needs_dummy_page(true, 1, wizard_97_plain_ends, page_welcome));
  EXPECT_TRUE(needs_dummy_page(true, 1, wizard_97_plain_ends, page_complete));
  // Each of these four calls changes one argument of the first call above, so all four conditions
  // have to hold together. The choose-setup page hides its header as well, yet needs no dummy
  // page.
  EXPECT_FALSE(needs_dummy_page(true, 1, wizard_97_plain_ends, page_choose_setup));
  EXPECT_FALSE(needs_dummy_page(true, 2, wizard_97_plain_ends, page_welcome));
  EXPECT_FALSE(needs_dummy_page(false, 1, wizard_97_plain_ends, page_welcome));
  EXPECT_FALSE(needs_dummy_page(true, 1, wizard_97, page_welcome));
}

TEST(PagePicture, ShownByStyle) {
  // In the classic style the page type decides, and the license page goes without a picture. With
  // plain ends the position does: the same page type has one at 0 and 4 of 5 but not at 2.
  EXPECT_TRUE(page_shows_picture(wizard_classic, page_ready, 3, 5));
  EXPECT_FALSE(page_shows_picture(wizard_classic, page_license, 1, 5));
  EXPECT_TRUE(page_shows_picture(wizard_97_plain_ends, page_ready, 0, 5));
  EXPECT_TRUE(page_shows_picture(wizard_97_plain_ends, page_ready, 4, 5));
  EXPECT_FALSE(page_shows_picture(wizard_97_plain_ends, page_ready, 2, 5));
  EXPECT_FALSE(page_shows_picture(wizard_97, page_ready, 0, 5));
}

TEST(Subtitle, ProductNameForEachPlaceAndCutToTheBuffer) {
  struct Case {
    const char* subtitle;
    const char* product;
    const char* expected;
  };
  // Only %s is replaced, each time it occurs. %d, %% and a lone % at the end stay as written, so
  // the subtitle must not be handed to printf as a format. A null subtitle gives an empty text,
  // and a null product inserts nothing.
  const Case cases[] = {
      {"Welcome to %s", "Acme", "Welcome to Acme"},
      {"No name here", "Acme", "No name here"},
      {"%s and %s", "A", "A and A"},
      {"100%d %% done", "Acme", "100%d %% done"},
      {"ends with %", "Acme", "ends with %"},
      {"", "Acme", ""},
      {nullptr, "Acme", ""},
      {"Setup of %s", nullptr, "Setup of "},
  };
  for (const Case& c : cases) {
    char out[64];
    format_subtitle(c.subtitle, c.product, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << (c.subtitle ? c.subtitle : "(null)");
  }
  // Eight bytes hold seven characters and the terminator, so "Welcome" is all that fits. In the
  // second call even the blank after it is cut, before the product name is reached.
  char small[8];
  format_subtitle("Welcome to %s", "Acme", small, sizeof small);
  EXPECT_STREQ(small, "Welcome");
  format_subtitle("Welcome %s", "Acme Corporation", small, sizeof small);
  EXPECT_STREQ(small, "Welcome");
  // The capacity is the full length of the subtitle, with %s still counted, plus the product name
  // and 10 to spare: 13 + 4 + 10 = 27, while the finished text needs 16.
  EXPECT_EQ(subtitle_capacity("Welcome to %s", "Acme"), std::strlen("Welcome to %s") + 4 + 10);
}

}  // namespace
