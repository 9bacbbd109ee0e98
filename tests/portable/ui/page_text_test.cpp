// Page body texts: which template a page gets, the walk over the page
// document block (damaged blocks included), and the filling of the carried
// templates, with texts at the buffers' limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "art/page_templates.inc"
#include "base/setting_values.h"
#include "tests/portable/le_bytes.h"
#include "ui/page_text.h"

namespace {

// The string is built from the stored size, not up to the first NUL, so callers get exactly the
// bytes carried. An unknown name records a failure but doesn't stop the test; the caller goes on
// with an empty string.
std::string carried(const char* name) {
  for (const CarriedPageTemplate& t : carried_page_templates)
    if (std::strcmp(t.name, name) == 0) return std::string(t.text, t.size);
  ADD_FAILURE() << "no template " << name;
  return {};
}

TEST(PageText, TemplateByPageTypeAndStyle) {
  struct Case {
    // A plain integer rather than an enumeration, so that the rows can also hold numbers without a
    // template, such as 11, 13 and -1.
    int32_t type;
    // One expected template per wizard style. The welcome page is the same in all four, and the
    // complete page is the one that still uses the general template with plain ends.
    PageTemplate classic, plain_ends, wizard97, aero;
  };
  const PageTemplate none = page_template_none, product = page_template_product,
                     general97 = page_template_general97, general = page_template_general;
  const Case cases[] = {
      {page_welcome, product, product, product, product},
      {page_license, none, none, none, none},
      {page_web_link_text, none, none, none, none},
      {page_setup_folder, general, general97, general97, general97},
      {page_backup, general, general97, general97, general97},
      {page_desktop_icon, general, general97, general97, general97},
      {page_ready, general, general97, general97, general97},
      {page_progress, general, general97, general97, general97},
      {page_web_link_question, general, general97, general97, general97},
      {page_startup_notes, none, none, none, none},
      {page_complete, general, general, general97, general97},
      {11, none, none, none, none},
      {page_choose_setup, general, general97, general97, general97},
      {13, none, none, none, none},
      {-1, none, none, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(page_template_for(c.type, wizard_classic), c.classic);
    EXPECT_EQ(page_template_for(c.type, wizard_97_plain_ends), c.plain_ends);
    EXPECT_EQ(page_template_for(c.type, wizard_97), c.wizard97);
    EXPECT_EQ(page_template_for(c.type, wizard_aero), c.aero);
  }
  // Every template a page can ask for is carried.
  for (int k = 0; k < page_template_count; ++k) EXPECT_FALSE(carried(page_template_names[k]).empty());
}

TEST(PageText, DocumentPages) {
  // For the ready page the second argument, the "text is generated" flag, decides: 0 means the
  // text comes from the document block.
  EXPECT_TRUE(page_takes_document(page_ready, 0));
  EXPECT_FALSE(page_takes_document(page_ready, 1));
  // These types take a document whatever the flag says.
  for (int32_t type : {page_license, page_web_link_text, page_startup_notes}) {
    EXPECT_TRUE(page_takes_document(type, 1)) << type;
    EXPECT_TRUE(page_takes_document(type, 0)) << type;
  }
}

// ---- The page document block.

std::vector<uint8_t> block_of(const std::vector<std::string>& items) {
  // Builds the block format: each item is a 32-bit little-endian length followed by that many
  // bytes, with no padding, terminator or tag. "ready" becomes 05 00 00 00 and five letters, nine
  // bytes in all.
  std::vector<uint8_t> block;
  for (const std::string& item : items) {
    le_bytes::append32(block, static_cast<uint32_t>(item.size()));
    block.insert(block.end(), item.begin(), item.end());
  }
  return block;
}

std::string item_text(const PageDocument& d) {
  // A null pointer marks an item that was not found; an item that is present but has length 0
  // would give an empty string instead.
  if (d.data == nullptr) return "(absent)";
  return std::string(reinterpret_cast<const char*>(d.data), d.size);
}

// Pages: 0 welcome (generated), 1 license (document), 2 ready (document),
// 3 complete (generated); page picture and header image.
SettingsRecord four_pages() {
  SettingsRecord s{};
  s.page_count = 4;
  const int32_t types[] = {page_welcome, page_license, page_ready, page_complete};
  // The license page has its flag set and still takes a document because of its type, while the
  // ready page takes one only because its flag is 0. The reader must apply the same rule as
  // page_takes_document, or the items after a page shift by one.
  const int32_t generated[] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    s.page_type[i] = types[i];
    s.page_text_generated[i] = generated[i];
  }
  s.has_page_picture = 1;
  s.has_header_image = 1;
  return s;
}

TEST(PageText, DocumentsPictureAndHeaderInBlockOrder) {
  // Items carry no mark of what they are. Only their order and the settings tie them to a page,
  // the picture or the header.
  const std::vector<uint8_t> block = block_of({"license", "ready", "picture", "header"});
  PageDocuments d;
  read_page_documents(block.data(), block.size(), four_pages(), &d);
  EXPECT_EQ(item_text(d.page[0]), "(absent)");
  EXPECT_EQ(item_text(d.page[1]), "license");
  EXPECT_EQ(item_text(d.page[2]), "ready");
  EXPECT_EQ(item_text(d.page[3]), "(absent)");
  EXPECT_EQ(item_text(d.page_picture), "picture");
  EXPECT_EQ(item_text(d.header_image), "header");

  // Without a page picture the third item is the header image.
  SettingsRecord s = four_pages();
  s.has_page_picture = 0;
  // The same result object is used again, so the reader has to clear it first: the picture found
  // by the call above must now be absent. The fourth item is left unread.
  read_page_documents(block.data(), block.size(), s, &d);
  EXPECT_EQ(item_text(d.page_picture), "(absent)");
  EXPECT_EQ(item_text(d.header_image), "picture");

  // No block: nothing, whatever the settings say.
  read_page_documents(nullptr, 0, four_pages(), &d);
  // The earlier results must be gone here as well, although there is nothing to walk.
  EXPECT_EQ(item_text(d.page[1]), "(absent)");
  EXPECT_EQ(item_text(d.header_image), "(absent)");
}

TEST(PageText, DamagedBlockEndsTheWalk) {
  struct Case {
    const char* what;
    // Cutting and overwriting are separate kinds of damage: the length is written first, then the
    // block is shortened to this many bytes.
    size_t keep;  // bytes of the good block kept (SIZE_MAX: all)
    size_t length_at;
    uint32_t length;  // written at length_at when not 0
    const char* license;
    const char* ready;
    const char* picture;
    const char* header;
  };
  // The block has 41 bytes: 11 for the license, 9 for ready, 11 for the picture and 10 for the
  // header. An item that doesn't fit whole is dropped, not shortened, and nothing after it is
  // read, since its end is where the next length would start.
  const std::vector<uint8_t> good = block_of({"license", "ready", "picture", "header"});
  // Offset of the second item's length field: 4 bytes of length and the 7 letters of "license".
  const size_t second = 4 + 7;
  // "First length one too long" writes 38 where only 37 bytes follow the length field, the
  // smallest excess that must be refused. Since it hits the first item, all four results are
  // absent.
  const Case cases[] = {
      {"whole", SIZE_MAX, 0, 0, "license", "ready", "picture", "header"},
      {"cut inside the last item", good.size() - 1, 0, 0, "license", "ready", "picture", "(absent)"},
      {"cut inside a length", second + 2, 0, 0, "license", "(absent)", "(absent)", "(absent)"},
      {"ends after the first item", second, 0, 0, "license", "(absent)", "(absent)", "(absent)"},
      {"length past the end", SIZE_MAX, second, 0xFFFFFFF0u, "license", "(absent)", "(absent)", "(absent)"},
      {"first length one too long", SIZE_MAX, 0, static_cast<uint32_t>(good.size() - 3), "(absent)", "(absent)",
       "(absent)", "(absent)"},
      {"empty", 0, 0, 0, "(absent)", "(absent)", "(absent)", "(absent)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = good;
    // Zero means "leave the lengths alone", so a length of 0 can't be tested through this table.
    if (c.length != 0) le_bytes::set32(block, c.length_at, c.length);
    if (c.keep != SIZE_MAX) block.resize(c.keep);
    // An exact-size copy, so that the sanitizers see any read past it.
    std::vector<uint8_t> exact(block.begin(), block.end());
    PageDocuments d;
    // An empty vector may give a null pointer, which would test the "no block" case again. The
    // literal gives a valid pointer with size 0.
    read_page_documents(exact.empty() ? reinterpret_cast<const uint8_t*>("") : exact.data(), exact.size(),
                        four_pages(), &d);
    EXPECT_EQ(item_text(d.page[1]), c.license);
    EXPECT_EQ(item_text(d.page[2]), c.ready);
    EXPECT_EQ(item_text(d.page_picture), c.picture);
    EXPECT_EQ(item_text(d.header_image), c.header);
  }
}

TEST(PageText, PageCountOutsideTheArrays) {
  // Two items more than there are page slots: one for each page, then the picture, then one that
  // is left over.
  std::vector<std::string> items(page_capacity + 2, "doc");
  items[page_capacity] = "picture";
  const std::vector<uint8_t> block = block_of(items);
  SettingsRecord s{};
  // The count must be limited to page_capacity before the walk. Otherwise the item meant as the
  // picture would be taken as one more page document, and the results would be written past the
  // page array.
  s.page_count = 1000;  // every page takes a document (text not generated)
  s.has_page_picture = 1;
  PageDocuments d;
  read_page_documents(block.data(), block.size(), s, &d);
  EXPECT_EQ(item_text(d.page[page_capacity - 1]), "doc");
  EXPECT_EQ(item_text(d.page_picture), "picture");

  // A negative count means no pages, so the very first item is already the picture.
  s.page_count = -3;
  read_page_documents(block.data(), block.size(), s, &d);
  EXPECT_EQ(item_text(d.page[0]), "(absent)");
  EXPECT_EQ(item_text(d.page_picture), "doc");
}

// ---- Filling the templates.

TEST(PageText, FillReplacesOnlyItsPlaceholders) {
  struct Case {
    const char* page_template;
    // The letter after '%' that marks a placeholder for this call. Other letters are ordinary
    // text, so the same template can behave differently for 's' and 't'.
    char letter;
    const char* expected;
  };
  // Values are used up in order, one per placeholder. From the third placeholder on, the "later"
  // text is inserted instead.
  const char* values[] = {"A", "B"};
  const Case cases[] = {
      {"%t then %t then %t", 't', "A then B then later"},
      {"%s %d %t %% %", 's', "A %d %t %% %"},  // other '%' pairs stay as they are
      {"100%", 't', "100%"},
      {"%%t", 't', "%A"},  // a '%' before the placeholder is copied
      {"", 't', ""},
      {"no places", 's', "no places"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page_template);
    char out[64];
    const size_t length =
        fill_page_template(out, sizeof out, c.page_template, std::strlen(c.page_template) + 1, c.letter, values, 2,
                           "later");
    EXPECT_STREQ(out, c.expected);
    EXPECT_EQ(length, std::strlen(c.expected));
  }
  // The template's size bounds the read even without a NUL.
  char out[16];
  // Size 4 covers just the two placeholders, so "XYZ" must not appear.
  EXPECT_EQ(fill_page_template(out, sizeof out, "%t%tXYZ", 4, 't', values, 2, nullptr), 2u);
  EXPECT_STREQ(out, "AB");
  // The '%' is the last byte within the size. It has to be copied without looking at the byte
  // after it to see whether a placeholder follows.
  EXPECT_EQ(fill_page_template(out, sizeof out, "ab%", 3, 't', values, 2, nullptr), 3u);
  EXPECT_STREQ(out, "ab%");
}

TEST(PageText, LongValuesAreCutAndTheTemplateKept) {
  const std::string long_value(100, 'x');
  // Both values are far longer than the buffer, so the second shows what is left once the first
  // has been served.
  const char* values[] = {long_value.c_str(), long_value.c_str()};
  char out[32];
  // 31 characters fit: "[" "]" "[" "]" take 4, the values share the rest
  // in order.
  const size_t length = fill_page_template(out, sizeof out, "[%t][%t]", 9, 't', values, 2, nullptr);
  EXPECT_EQ(length, 31u);
  EXPECT_EQ(std::string(out), "[" + std::string(27, 'x') + "][]");
  // A template longer than the buffer is cut itself.
  EXPECT_EQ(fill_page_template(out, 4, "abcdef", 7, 't', values, 2, nullptr), 3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(fill_page_template(out, 1, "abc", 4, 't', values, 2, nullptr), 0u);
  EXPECT_STREQ(out, "");
}

// The six product strings have no placeholders, while the subtitle and page text carry "%s", "%%"
// and "%d" so that the formatting step before the template is filled shows in the result.
PageTextStrings product_strings() {
  PageTextStrings s{};
  s.product_name = "Sample Product";
  s.product_version = "Version 2.1";
  s.company_name = "Sample Company";
  s.product_description = "Tools for samples";
  s.web_address = "https://example.com";
  s.legal_notice = "(c) 2026 Sample Company";
  s.page_subtitle = "Where should %s go?";
  s.page_text = "Setup will install %s into this folder. 100%% sure. %d";
  return s;
}

std::string generated(PageTemplate kind, const PageTextStrings& s, size_t capacity = page_text_capacity) {
  // page_template_none has no entry to look up, so it gets an empty template instead of a failed
  // search.
  const std::string t = kind == page_template_none ? std::string() : carried(page_template_names[kind]);
  std::vector<char> out(capacity);
  const size_t length = generate_page_text(out.data(), out.size(), kind, t.data(), t.size(), s);
  // Checked on every generated page: the returned length must match the terminated string, so
  // there is no NUL inside the text and none missing at its end.
  EXPECT_EQ(length, std::strlen(out.data()));
  return std::string(out.data(), length);
}

TEST(PageText, ProductPage) {
  // The template's "%s" places are filled in the order name, version, company, description, web
  // address and legal notice. Changing that order, in the code or the template, moves strings to
  // the wrong lines.
  EXPECT_EQ(generated(page_template_product, product_strings()),
            "{\\rtf1\\ansi\\deff0\\deflang1033{\\fonttbl {\\f0\\fswiss\\fprq2 Arial;}}\r\n"
            "{\\colortbl ;\\red0\\green0\\blue128;\\red0\\green0\\blue255;\\red0\\green0\\blue0;"
            "\\red128\\green128\\blue128;}\r\n"
            "\\uc1\\pard\\cf1\\ulnone\\b\\f0\\fs22 Sample Product\\cf2\\par\r\n"
            "\\cf3\\b0\\fs20 Version 2.1\\par\r\n"
            "Sample Company\\par\r\n"
            "\\par\r\n"
            "Tools for samples\\par\r\n"
            "\\par\r\n"
            "https://example.com\\par\r\n"
            "(c) 2026 Sample Company\\par\r\n"
            "\\cf4\\fs16 \\cf3\\fs20\\par\r\n"  // a seventh "%s" gets nothing
            "}");
}

TEST(PageText, GeneralPages) {
  // Wizard97: the page text, its "%s" the product name, "%%" one '%',
  // anything else as it stands.
  EXPECT_EQ(generated(page_template_general97, product_strings()),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 "
            "Arial;}{\\f1\\fnil\\fcharset0 Times New Roman;}}\r\n"
            "{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
            "\\viewkind4\\uc1\\pard\\nowidctlpar\\cf1\\f0\\fs20 Setup will install Sample Product into this folder. "
            "100% sure. %d\\par\r\n"
            "\\pard\\cf0\\f1\\par\r\n"
            "}");
  // Classic: the subtitle, then the page text, both formatted.
  const std::string classic = generated(page_template_general, product_strings());
  // Only the positions of the two texts are checked, not the whole page, so the markup around them
  // may change without breaking this test.
  const size_t subtitle = classic.find("Where should Sample Product go?");
  const size_t text = classic.find("Setup will install Sample Product into this folder. 100% sure. %d");
  // These are assertions that end the test, since comparing positions makes no sense when one of
  // the texts was not found.
  ASSERT_NE(subtitle, std::string::npos) << classic;
  ASSERT_NE(text, std::string::npos) << classic;
  EXPECT_LT(subtitle, text);
  // Both placeholders must be used up, one by the subtitle and one by the page text.
  EXPECT_EQ(classic.find("%t"), std::string::npos);
  EXPECT_EQ(classic.substr(classic.size() - 3), "\r\n}");

  // No text at all: the template still forms a document.
  PageTextStrings empty{};
  EXPECT_EQ(generated(page_template_general97, empty).find("%t"), std::string::npos);
  EXPECT_EQ(generated(page_template_none, product_strings()), "");
}

TEST(PageText, TextsAtTheirLimits) {
  // The page text is formatted within its work buffer: 483 characters.
  PageTextStrings s = product_strings();
  const std::string long_text(2000, 'w');
  s.page_text = long_text.c_str();
  const std::string page = generated(page_template_general97, s);
  // Together the two checks fix the length exactly: a run of capacity minus one letters is there,
  // and one letter more is not.
  EXPECT_NE(page.find(std::string(page_text_work_capacity - 1, 'w')), std::string::npos);
  EXPECT_EQ(page.find(std::string(page_text_work_capacity, 'w')), std::string::npos);

  // Product strings fill the 5000-byte buffer: the cut falls inside the
  // strings, and the document's end is kept.
  const std::string huge(3000, 'p');
  s.product_name = huge.c_str();
  s.product_description = huge.c_str();
  s.legal_notice = huge.c_str();
  const std::string product = generated(page_template_product, s);
  EXPECT_EQ(product.size(), page_text_capacity - 1);
  // These 26 characters are the template's last line and closing brace. They survive because
  // template text is given room before the strings, and without the brace the RTF group would stay
  // open.
  EXPECT_EQ(product.substr(product.size() - 26), "\\cf4\\fs16 \\cf3\\fs20\\par\r\n}");
  EXPECT_NE(product.find("\\fs22 " + huge + "\\cf2\\par"), std::string::npos) << "the first string comes whole";
}

}  // namespace
